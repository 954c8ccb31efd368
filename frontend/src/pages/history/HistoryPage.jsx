import { useEffect, useRef, useState } from 'react';
import Icon from '../../components/Icon.jsx';
import ErrorBanner from '../../components/ErrorBanner.jsx';
import HistoryEntryCard from './HistoryEntryCard.jsx';
import { downloadWav } from '../../api/backend.js';
import { base64ToBytes, startSource, stopQuietly } from '../../lib/audio.js';
import { errorText } from '../../lib/errors.js';
import { playbackPosition, progressPercent } from '../../lib/player.js';
import { loadHistory, saveHistory } from '../../lib/records.js';
import { clockTime, countLine, groupByDay, listToWrite, shownEntries, suggestedFileName } from './logic.js';
import Backdrop from '../../components/Backdrop.jsx';

const NOT_PLAYING = { isPlaying: false, currentTime: 0 };

export default function HistoryPage() {
  const [list, setList] = useState(loadHistory);
  const [search, setSearch] = useState('');
  const [playback, setPlayback] = useState({});
  const [error, setError] = useState(null);

  // Ids History has held; stored entries outside it were appended by Studio
  // after this page opened and are kept by every write.
  const seenIds = useRef(null);
  if (seenIds.current === null) seenIds.current = new Set(list.map((entry) => entry?.id));
  // Playback means by id: context, decoded buffer, current source, start
  // time, resume offset, pending frame request, and a busy flag while a Play
  // waits for decoding or resuming.
  const means = useRef(new Map());
  const mounted = useRef(true);

  const writeBack = (next) => {
    saveHistory(listToWrite(loadHistory(), next, seenIds.current));
  };

  useEffect(() => {
    mounted.current = true;
    writeBack(list);
    return () => {
      // Entries that play go on to their end; only the redraws stop.
      mounted.current = false;
      for (const m of means.current.values()) cancelAnimationFrame(m.frame);
    };
    // Opening writes once; later writes follow each change of the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const meansFor = (id) => {
    let m = means.current.get(id);
    if (!m) {
      m = { context: null, buffer: null, source: null, startedAt: 0, offset: 0, frame: 0, busy: false };
      means.current.set(id, m);
    }
    return m;
  };

  const show = (id, state) => {
    if (!mounted.current) return;
    setPlayback((prev) => ({ ...prev, [id]: { ...(prev[id] ?? NOT_PLAYING), ...state } }));
  };

  const endRefreshing = (m) => {
    cancelAnimationFrame(m.frame);
    m.frame = 0;
  };

  const silence = (m) => {
    if (m.source) {
      stopQuietly(m.source);
      m.source = null;
    }
    endRefreshing(m);
  };

  const stopOthers = (id) => {
    for (const [otherId, m] of means.current) {
      if (otherId === id || !m.source) continue;
      silence(m);
      show(otherId, { isPlaying: false });
    }
  };

  const play = async (entry) => {
    const { id } = entry;
    const m = meansFor(id);
    if (m.busy || m.source) return;
    const current = () => mounted.current && means.current.get(id) === m;
    m.busy = true;
    try {
      if (!m.buffer) {
        const context = new AudioContext();
        try {
          m.buffer = await context.decodeAudioData(base64ToBytes(entry.audioBase64).buffer);
          m.context = context;
        } catch {
          context.close().catch(() => {});
          return;
        }
        if (!current()) return;
      }
      stopOthers(id);
      if (!m.context || m.context.state === 'closed') m.context = new AudioContext();
      if (m.context.state === 'suspended') {
        try {
          await m.context.resume();
        } catch {
          return;
        }
        if (!current()) return;
        // Another entry may have started while this one waited.
        stopOthers(id);
      }
      const duration = entry.duration;
      const context = m.context;
      m.source = startSource(context, m.buffer, m.offset, (ended) => {
        if (ended !== m.source) return;
        m.source = null;
        endRefreshing(m);
        show(id, { isPlaying: false, currentTime: duration });
      });
      m.startedAt = context.currentTime;
      show(id, { isPlaying: true, currentTime: m.offset, duration });
      const frame = () => {
        if (!mounted.current) return;
        const position = playbackPosition(context.currentTime, m.startedAt, m.offset);
        if (position < duration) {
          show(id, { currentTime: position });
          m.frame = requestAnimationFrame(frame);
        } else {
          m.frame = 0;
          show(id, { isPlaying: false, currentTime: duration });
        }
      };
      m.frame = requestAnimationFrame(frame);
    } finally {
      m.busy = false;
    }
  };

  const pause = (entry) => {
    const m = means.current.get(entry.id);
    if (!m || !m.source) return;
    const position = playbackPosition(m.context.currentTime, m.startedAt, m.offset);
    m.offset = Math.min(position, entry.duration);
    silence(m);
    show(entry.id, { isPlaying: false });
  };

  const onPlayPause = (entry) => {
    if (playback[entry.id]?.isPlaying) pause(entry);
    else play(entry);
  };

  const forget = (m) => {
    silence(m);
    if (m.context && m.context.state !== 'closed') m.context.close().catch(() => {});
  };

  const onDelete = (entry) => {
    const m = means.current.get(entry.id);
    if (m) forget(m);
    means.current.delete(entry.id);
    setPlayback((prev) => {
      const next = { ...prev };
      delete next[entry.id];
      return next;
    });
    const next = list.filter((e) => e.id !== entry.id);
    setList(next);
    writeBack(next);
  };

  const onClearAll = () => {
    for (const m of means.current.values()) forget(m);
    means.current.clear();
    setPlayback({});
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

  const groups = groupByDay(shownEntries(list, search));

  return (
    <main className="relative flex-1 h-full overflow-hidden flex flex-col">
      <Backdrop />

      <header className="relative flex items-center justify-between px-8 py-6">
        <div>
          <h1 className="font-display font-bold text-3xl">Generation History</h1>
          <p data-testid="history-count" className="text-sm text-text-muted">{countLine(list.length)}</p>
        </div>
        <div className="flex items-center gap-3">
          <div className="relative w-64">
            <Icon name="search" className="absolute left-3 top-1/2 -translate-y-1/2 text-xl text-gray-400" />
            <input
              type="text"
              data-testid="history-search"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              placeholder="Search by text or voice…"
              className="w-full pl-10 pr-3 py-2 rounded-xl bg-white border-2 border-gray-200 focus:border-primary focus:ring-0 shadow-button-depth-secondary text-sm"
            />
          </div>
          {list.length > 0 && (
            <button
              type="button"
              data-testid="clear-all"
              onClick={onClearAll}
              className="squishy-btn flex items-center gap-2 px-4 py-2 rounded-xl bg-white text-red-500 border-2 border-red-200 font-bold text-sm"
            >
              <Icon name="delete_sweep" className="text-xl" />
              Clear All
            </button>
          )}
        </div>
      </header>

      {error && <ErrorBanner message={error} onClose={() => setError(null)} />}

      <div data-testid="history-list" className="relative flex-1 min-h-0 overflow-y-auto px-8 pb-8">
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
                    const state = playback[entry.id] ?? NOT_PLAYING;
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
