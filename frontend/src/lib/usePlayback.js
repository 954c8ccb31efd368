import { useEffect, useRef, useState } from 'react';
import { startSource, stopQuietly } from './audio.js';
import { playbackPosition } from './player.js';
import { useMounted } from './useMounted.js';

const IDLE = Object.freeze({ isPlaying: false, currentTime: 0 });

function newTrack() {
  // context: plays the track; buffer: its decoded audio; source: the one
  // that plays now; startedAt: the context time at which it started;
  // offset: where it started in the recording, or where the next one will;
  // frame: the pending animation-frame request; busy: a Play waits for
  // decoding or for the context to resume; playing: a source plays now and
  // the frame clock has not yet reached the end (a seek restarts only such a
  // track); duration: the bound of the position, as the last Play gave it.
  return { context: null, buffer: null, source: null, startedAt: 0, offset: 0, frame: 0, busy: false, playing: false, duration: 0 };
}

function closeQuietly(context) {
  if (context && context.state !== 'closed') context.close().catch(() => {});
}

/**
 * Web Audio playback of any number of recordings ("tracks", by id), of which
 * at most one plays at a time. Each track has its own audio context, decoded
 * buffer and resume offset; what a page shows of it (`view(id)`: playing or
 * not, and the position) follows the audio clock once per animation frame
 * and is bounded by the duration that the page gives. Leaving the page stops
 * the redraws only: a recording that plays goes on to its end.
 */
export function usePlayback() {
  const [views, setViews] = useState({});
  const tracks = useRef(new Map());
  const mounted = useMounted();

  useEffect(() => {
    const all = tracks.current;
    return () => {
      for (const track of all.values()) {
        cancelAnimationFrame(track.frame);
        track.frame = 0;
      }
    };
  }, []);

  const show = (id, state) => {
    if (!mounted.current) return;
    setViews((prev) => ({ ...prev, [id]: { ...(prev[id] ?? IDLE), ...state } }));
  };

  const trackFor = (id) => {
    let track = tracks.current.get(id);
    if (!track) {
      track = newTrack();
      tracks.current.set(id, track);
    }
    return track;
  };

  // Stops the sound and the redraws; the offset stays. The end of a source
  // stopped here changes nothing, as its handler is removed first.
  const silence = (track) => {
    if (track.source) {
      stopQuietly(track.source);
      track.source = null;
    }
    track.playing = false;
    cancelAnimationFrame(track.frame);
    track.frame = 0;
  };

  const stopOthers = (id) => {
    for (const [otherId, track] of tracks.current) {
      if (otherId === id || !track.source) continue;
      silence(track);
      show(otherId, { isPlaying: false });
    }
  };

  const startAt = (id, track, position) => {
    const { context } = track;
    track.source = startSource(context, track.buffer, position, (ended) => {
      // Sources that the page stopped were forgotten first: this is a natural end.
      if (ended !== track.source) return;
      track.source = null;
      silence(track);
      show(id, { isPlaying: false, currentTime: track.duration });
    });
    track.offset = position;
    track.startedAt = context.currentTime;
    track.playing = true;
    const frame = () => {
      if (!mounted.current) return;
      const now = playbackPosition(context.currentTime, track.startedAt, track.offset);
      if (now < track.duration) {
        show(id, { currentTime: now });
        track.frame = requestAnimationFrame(frame);
      } else {
        // The source is left to end by itself.
        track.frame = 0;
        track.playing = false;
        show(id, { isPlaying: false, currentTime: track.duration });
      }
    };
    track.frame = requestAnimationFrame(frame);
  };

  /** A new recording for `id`, in a new audio context; nothing plays. */
  const load = (id, buffer) => {
    const track = trackFor(id);
    silence(track);
    closeQuietly(track.context);
    track.context = new AudioContext();
    track.buffer = buffer;
    track.offset = 0;
  };

  /** Stops `id` and forgets its recording; its position shows 0. */
  const unload = (id) => {
    const track = trackFor(id);
    silence(track);
    track.buffer = null;
    track.offset = 0;
    show(id, { isPlaying: false, currentTime: 0 });
  };

  /**
   * Plays `id` from its offset, bounded by `duration`. Without a recording,
   * `decode` (when given) makes one first; a failure there shows nothing and
   * the next Play tries again. Presses while one waits are ignored.
   */
  const play = async (id, { duration, decode } = {}) => {
    const track = trackFor(id);
    if (track.busy) return;
    const live = () => mounted.current && tracks.current.get(id) === track;
    track.busy = true;
    try {
      if (!track.buffer) {
        if (!decode) return;
        let buffer;
        try {
          buffer = await decode();
        } catch {
          return;
        }
        if (!live()) return;
        track.buffer = buffer;
      }
      const { buffer } = track;
      // A source that the frame clock already ended may still be finishing.
      silence(track);
      stopOthers(id);
      if (!track.context || track.context.state === 'closed') track.context = new AudioContext();
      const { context } = track;
      if (context.state === 'suspended') {
        try {
          await context.resume();
        } catch {
          return;
        }
        // A new recording, a deletion or a page change may have come meanwhile,
        // or another track may have started.
        if (!live() || track.buffer !== buffer || track.context !== context) return;
        stopOthers(id);
      }
      track.duration = duration;
      startAt(id, track, track.offset);
      show(id, { isPlaying: true, currentTime: track.offset, duration });
    } finally {
      track.busy = false;
    }
  };

  /** Pauses `id`; the next Play resumes where it stopped. */
  const pause = (id) => {
    const track = tracks.current.get(id);
    if (!track) return;
    const position = track.context ? playbackPosition(track.context.currentTime, track.startedAt, track.offset) : 0;
    track.offset = Math.min(position, track.duration);
    silence(track);
    show(id, { isPlaying: false });
  };

  /** Moves `id` to `target` seconds; a track that plays goes on from there. */
  const seek = (id, target) => {
    const track = trackFor(id);
    const { playing } = track;
    silence(track);
    track.offset = target;
    show(id, { currentTime: target });
    if (playing && track.buffer && track.context) startAt(id, track, target);
  };

  /** Stops `id` and forgets everything of it. */
  const forget = (id) => {
    const track = tracks.current.get(id);
    if (track) {
      silence(track);
      closeQuietly(track.context);
      tracks.current.delete(id);
    }
    setViews((prev) => {
      if (!(id in prev)) return prev;
      const next = { ...prev };
      delete next[id];
      return next;
    });
  };

  /** Stops every track and forgets them all. */
  const forgetAll = () => {
    for (const track of tracks.current.values()) {
      silence(track);
      closeQuietly(track.context);
    }
    tracks.current.clear();
    setViews({});
  };

  const view = (id) => views[id] ?? IDLE;

  return { view, load, unload, play, pause, seek, forget, forgetAll };
}
