function twoDigits(n) {
  return String(n).padStart(2, '0');
}

/** Seconds to "MM:SS"; minutes past 99 are written in full. */
export function formatTime(seconds) {
  const minutes = Math.floor(seconds / 60);
  const rest = Math.floor(seconds % 60);
  return `${twoDigits(minutes)}:${twoDigits(rest)}`;
}
