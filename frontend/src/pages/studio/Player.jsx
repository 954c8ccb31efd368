import Card from '../../components/Card.jsx';
import Icon from '../../components/Icon.jsx';
import { formatTime } from '../../lib/formatTime.js';
import { BAR_COUNT, barDelay, barIsPlayed, stillBarHeight } from '../../lib/player.js';

const BARS = Array.from({ length: BAR_COUNT }, (_, i) => i);

export default function Player({
  hasAudio,
  isPlaying,
  currentTime,
  duration,
  progress,
  voice,
  onPlayPause,
  onSeek,
  onDownload,
}) {
  return (
    <Card
      data-testid="player"
      corners="small"
      className={`flex flex-wrap items-center gap-x-4 gap-y-3 px-5 py-4 ${isPlaying ? 'playing' : ''}`}
    >
      <button
        type="button"
        data-testid="play-button"
        disabled={!hasAudio}
        onClick={onPlayPause}
        className={`squishy-btn w-12 h-12 shrink-0 rounded-full flex items-center justify-center text-white shadow-button-depth ${
          hasAudio ? 'bg-primary hover:bg-primaryDark' : 'bg-gray-300 cursor-not-allowed'
        }`}
      >
        <Icon name={isPlaying ? 'pause' : 'play_arrow'} filled className="text-2xl" />
      </button>

      {/* At least wide enough for 48 bars of 3 px; when the rest of the row does
          not fit beside it, the time, badge and download wrap under it. */}
      <div data-testid="wave-area" className="flex-1 min-w-[280px] cursor-pointer select-none" onClick={onSeek}>
        <div className="h-9 flex items-center gap-[2px] px-1">
          {BARS.map((i) => (
            <div
              key={i}
              data-testid="bar"
              data-played={barIsPlayed(i, hasAudio, progress) ? 'true' : 'false'}
              className={`flex-1 min-w-0 rounded-full transition-all ${isPlaying ? 'wave-bar' : ''} ${
                barIsPlayed(i, hasAudio, progress) ? 'bg-primary' : 'bg-orange-200'
              }`}
              style={isPlaying ? { animationDelay: `${barDelay(i)}s` } : { height: `${stillBarHeight(i)}%` }}
            />
          ))}
        </div>
        <div className="mt-1.5 h-[3px] w-full bg-gray-200 rounded-full overflow-hidden">
          <div data-testid="progress-fill" className="h-full bg-primary" style={{ width: `${progress}%` }} />
        </div>
      </div>

      {/* Time, badge and download wrap as one group, so a narrow card puts
          them on their own line under the waveform instead of splitting them. */}
      <div className="ml-auto flex min-w-0 items-center gap-x-4">
        <div data-testid="time-display" className="shrink-0 text-xs font-bold text-text-muted font-mono tabular-nums whitespace-nowrap">
          {formatTime(currentTime)}
          <span className="text-gray-300"> / </span>
          {formatTime(duration)}
        </div>

        <div className="w-px h-8 shrink-0 bg-gray-200" />

        {hasAudio && (
          <div data-testid="badge" className="hidden lg:flex min-w-0 items-center gap-1 px-3 py-1 rounded-xl bg-orange-50 border border-orange-200 text-xs font-bold text-primary whitespace-nowrap">
            <Icon name="audio_file" className="text-base" />
            <span className="truncate">{`${voice} · 24kHz`}</span>
          </div>
        )}

        <button
          type="button"
          data-testid="download-button"
          title="Download WAV"
          disabled={!hasAudio}
          onClick={onDownload}
          className={`w-10 h-10 shrink-0 rounded-xl flex items-center justify-center transition-colors ${
            hasAudio ? 'text-text-muted hover:bg-orange-50 hover:text-primary' : 'text-gray-300 cursor-not-allowed'
          }`}
        >
          <Icon name="download" className="text-2xl" />
        </button>
      </div>
    </Card>
  );
}
