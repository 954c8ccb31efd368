// Pure parts of the players: bar heights and colours, progress and seeking.

export const BAR_COUNT = 48;

/** Height of a still bar, in per cent of the strip. */
export function stillBarHeight(i) {
  return 18 + Math.sin(0.7 * i + 1) * 16;
}

/** Phase shift of a bar's animation while playing, in seconds. */
export function barDelay(i) {
  return (i % 8) * 0.06;
}

export function progressPercent(currentTime, duration) {
  return duration > 0 ? (currentTime / duration) * 100 : 0;
}

export function barIsPlayed(i, hasAudio, progress) {
  return hasAudio && progress > (i / BAR_COUNT) * 100;
}

/** The position that a click at `clientX` in an area [left, left + width) asks for. */
export function seekTarget(clientX, left, width, duration) {
  const fraction = width > 0 ? (clientX - left) / width : 0;
  return Math.min(1, Math.max(0, fraction)) * duration;
}

/** Playback position from the audio clock. */
export function playbackPosition(contextTime, startedAt, offset) {
  return contextTime - startedAt + offset;
}
