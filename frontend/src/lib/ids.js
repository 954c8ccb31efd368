/**
 * A history entry's id: the time in milliseconds, "-", and the first six
 * base-36 digits after the point of a random number in [0, 1).
 */
export function makeEntryId(now = Date.now(), random = Math.random()) {
  const digits = random.toString(36).split('.')[1] ?? '';
  return `${Math.trunc(now)}-${digits.slice(0, 6)}`;
}
