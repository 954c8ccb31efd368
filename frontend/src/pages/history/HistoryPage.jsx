import { useCallback, useEffect, useRef, useState } from 'react';
import Icon from '../../components/Icon.jsx';
import ErrorBanner from '../../components/ErrorBanner.jsx';
import PageHeader from '../../components/PageHeader.jsx';
import SecondaryButton from '../../components/SecondaryButton.jsx';
import HistoryEntryCard from './HistoryEntryCard.jsx';
import { downloadWav } from '../../api/backend.js';
import { decodeAudio } from '../../lib/audio.js';
import { errorText } from '../../lib/errors.js';
import { progressPercent } from '../../lib/player.js';
import { useMounted } from '../../lib/useMounted.js';
import { usePlayback } from '../../lib/usePlayback.js';
import { isShowableEntry, loadHistory, saveHistory } from '../../lib/records.js';
import { clockTime, countLine, groupByDay, listToWrite, shownEntries, suggestedFileName } from './logic.js';
import Backdrop from '../../components/Backdrop.jsx';

export default function HistoryPage() {
  const [list, setList] = useState(loadHistory);
  const [search, setSearch] = useState('');
  const [error, setError] = useState(null);
  const playback = usePlayback();
  const mounted = useMounted();

  // Ids History has held; stored entries outside it were appended by Studio
  // after this page opened and are kept by every write.
  const [seenIds] = useState(() => new Set(list.map((entry) => entry?.id)));

  const writeBack = useCallback(
    (next) => saveHistory(listToWrite(loadHistory(), next, seenIds)),
    [seenIds],
  );

  // Opening writes once; later writes follow each change of the list.
  const opening = useRef(list);
  useEffect(() => {
    writeBack(opening.current);
  }, [writeBack]);

  // Elements of the record that cannot be shown stay in the list, so that
  // writes keep them in place, but nothing of them is drawn or counted.
  const entries = list.filter(isShowableEntry);

  const onPlayPause = (entry) => {
    if (playback.view(entry.id).isPlaying) playback.pause(entry.id);
    else playback.play(entry.id, { duration: entry.duration, decode: () => decodeAudio(entry.audioBase64) });
  };

  const onDelete = (entry) => {
    playback.forget(entry.id);
    const next = list.filter((e) => e?.id !== entry.id);
    setList(next);
    writeBack(next);
  };

  const onClearAll = () => {
    playback.forgetAll();
    setList([]);
    writeBack([]);
  };

  const onDownload = async (entry) => {
    try {
      await downloadWav(entry.audioBase64, suggestedFileName(entry));
    } catch (failure) {
      if (mounted.current) setError(`Save failed: ${errorText(failure)}`);
    }
  };

  const groups = groupByDay(shownEntries(entries, search));

  return (
    <main className="relative flex-1 h-full overflow-hidden flex flex-col">
      <Backdrop />

      <PageHeader
        title="Generation History"
        below={<p data-testid="history-count" className="text-sm text-text-muted">{countLine(entries.length)}</p>}
      >
        {/* 256 px wide when there is room; narrower windows take it from the field. */}
        <div className="relative flex-1 min-w-[8rem] max-w-64">
          <Icon name="search" className="absolute left-3 top-1/2 -translate-y-1/2 text-xl text-gray-400" />
          <input
            type="text"
            data-testid="history-search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search by text or voice…"
            className="w-full pl-9 pr-2 py-2 rounded-xl bg-white border-2 border-gray-200 focus:border-primary focus:ring-0 shadow-button-depth-secondary text-sm"
          />
        </div>
        {entries.length > 0 && (
          <SecondaryButton
            icon="delete_sweep"
            label="Clear All"
            onClick={onClearAll}
            testId="clear-all"
            tone="danger"
            className="shrink-0 whitespace-nowrap px-3"
          />
        )}
      </PageHeader>

      {error && <ErrorBanner message={error} onClose={() => setError(null)} />}

      {/* 24 px on the right, and the 8 px gutter of the scroll bar beyond them. */}
      <div data-testid="history-list" className="page-scroll relative flex-1 min-h-0 pl-8 pr-6 pb-8">
        {groups.length === 0 ? (
          <div data-testid="history-empty" className="py-24 flex flex-col items-center text-center">
            <Icon name="history" className="text-6xl text-gray-300" />
            {search !== '' ? (
              <>
                <p className="mt-4 font-bold">No results found</p>
                <p className="text-sm text-text-muted">Try a different search term</p>
              </>
            ) : (
              <>
                <p className="mt-4 font-bold">No generations yet</p>
                <p className="text-sm text-text-muted">Generate speech in Studio to see it here</p>
              </>
            )}
          </div>
        ) : (
          <div className="flex flex-col gap-6">
            {groups.map((group) => (
              <section key={group.label} data-testid="day-group">
                <h2 data-testid="day-label" className="mb-3 text-xs font-bold uppercase tracking-wider text-text-muted">
                  {group.label}
                </h2>
                <div className="flex flex-col gap-4">
                  {group.items.map((entry) => {
                    const state = playback.view(entry.id);
                    return (
                      <HistoryEntryCard
                        key={entry.id}
                        entry={entry}
                        isPlaying={state.isPlaying}
                        currentTime={state.currentTime}
                        progress={progressPercent(state.currentTime, entry.duration)}
                        time={clockTime(entry.createdAt)}
                        onPlayPause={() => onPlayPause(entry)}
                        onDelete={() => onDelete(entry)}
                        onDownload={() => onDownload(entry)}
                      />
                    );
                  })}
                </div>
              </section>
            ))}
          </div>
        )}
      </div>
    </main>
  );
}
