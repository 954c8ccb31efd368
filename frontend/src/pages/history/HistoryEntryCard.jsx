import Icon from '../../components/Icon.jsx';
import { formatTime } from '../../lib/formatTime.js';
import { entryTitle } from './logic.js';

function Dot() {
  return <span className="w-1 h-1 rounded-full bg-gray-300" />;
}

export default function HistoryEntryCard({ entry, isPlaying, currentTime, progress, time, onPlayPause, onDelete, onDownload }) {
  return (
    <div
      data-testid="history-card"
      data-id={entry.id}
      className="group flex items-center gap-4 bg-surface rounded-2xl p-4 border border-white shadow-neostyle hover:shadow-neostyle-hover hover:translate-y-0.5 transition-all"
    >
      <button
        type="button"
        data-testid="entry-play"
        onClick={onPlayPause}
        className="w-12 h-12 shrink-0 rounded-full flex items-center justify-center bg-orange-50 text-primary border-2 border-orange-100 hover:bg-primary hover:text-white transition-colors"
      >
        <Icon name={isPlaying ? 'pause' : 'play_arrow'} filled className="text-2xl" />
      </button>
      <div className="flex-1 min-w-0">
        <div data-testid="entry-title" className="font-bold truncate">{entryTitle(entry.text)}</div>
        <div data-testid="entry-meta" className="flex items-center gap-3 mt-1 text-xs text-text-muted">
          <span>{entry.voice}</span>
          <Dot />
          <span>{`${Number(entry.speed).toFixed(1)}x`}</span>
          <Dot />
          <span className="flex items-center gap-1">
            <Icon name="schedule" className="text-sm" />
            {formatTime(entry.duration)}
          </span>
          <Dot />
          <span>{time}</span>
        </div>
        {progress > 0 && (
          <div className="mt-2">
            <div className="h-1 w-full bg-gray-200 rounded-full overflow-hidden">
              <div data-testid="entry-progress" className="h-full bg-primary" style={{ width: `${progress}%` }} />
            </div>
            <div data-testid="entry-time" className="mt-1 text-xs text-text-muted font-mono">
              {`${formatTime(currentTime)} / ${formatTime(entry.duration)}`}
            </div>
          </div>
        )}
      </div>
      {/* Shown while the pointer is over the card or the keyboard focus is in it. */}
      <div
        data-testid="entry-actions"
        className="flex items-center gap-1 opacity-0 group-hover:opacity-100 group-focus-within:opacity-100 transition-opacity"
      >
        <button
          type="button"
          data-testid="entry-download"
          title="Download"
          onClick={onDownload}
          className="w-9 h-9 rounded-xl flex items-center justify-center text-text-muted hover:bg-orange-50 hover:text-primary"
        >
          <Icon name="download" className="text-xl" />
        </button>
        <button
          type="button"
          data-testid="entry-delete"
          title="Delete"
          onClick={onDelete}
          className="w-9 h-9 rounded-xl flex items-center justify-center text-text-muted hover:bg-red-50 hover:text-red-500"
        >
          <Icon name="delete" className="text-xl" />
        </button>
      </div>
    </div>
  );
}
