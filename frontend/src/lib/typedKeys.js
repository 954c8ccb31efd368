// Keys typed just before a click can reach the page after the click: the web
// view hands the page one key at a time, each once the page has dealt with
// the one before, while a mouse button does not wait behind them. So a key
// can only come after the click when it was held back behind an earlier key,
// and it then comes soon after that key reached the page. Every event carries
// the time at which it was made, on the clock of performance.now() (the
// window's input time), so the page can tell a key typed before a click from
// one typed after it, and whether the click was made long after the last key
// had already arrived: then nothing can still be on its way.

// The least time to wait, after a key typed before the click has reached the
// page, for another such key.
export const SETTLE_MS = 250;
// Late keys come at the pace at which the window hands them on; the wait is
// this many times the longest gap between them seen so far, within bounds.
const PACE_FACTOR = 3;
export const MAX_SETTLE_MS = 2000;

/**
 * Notes when each key reaches `target` (the window), on the clock `now`:
 * `lastAt()` answers the arrival of the latest one (-Infinity before any),
 * `stop()` stops noting.
 */
export function watchKeyArrivals(target = window, now = () => performance.now()) {
  let last = -Infinity;
  const onKey = () => {
    last = now();
  };
  target.addEventListener('keydown', onKey, { capture: true });
  return {
    lastAt: () => last,
    stop: () => target.removeEventListener('keydown', onKey, { capture: true }),
  };
}

/**
 * Answers `read()` once every key typed before `event` has reached the page:
 * at once when the click was made at least the settling time after the last
 * key arrived (`lastKeyAt`, on the clock `now`); else at the first key typed
 * after it (before that key does anything), or once no earlier key has come
 * for a while (see above).
 */
export function afterKeysTypedBefore(
  event,
  read,
  { target = window, now = () => performance.now(), lastKeyAt = () => -Infinity } = {},
) {
  const clickedAt = event.timeStamp;
  const lastBefore = lastKeyAt();
  if (clickedAt - lastBefore >= SETTLE_MS) return Promise.resolve(read());
  return new Promise((resolve) => {
    let timer = 0;
    // The pace of late keys is counted from the click on.
    let last = now();
    let longest = 0;
    const finish = () => {
      clearTimeout(timer);
      target.removeEventListener('keydown', onKey, { capture: true });
      resolve(read());
    };
    // Reads once no key has come for the settling time after `arrived`.
    const waitAfter = (arrived) => {
      clearTimeout(timer);
      const settle = Math.min(MAX_SETTLE_MS, Math.max(SETTLE_MS, PACE_FACTOR * longest));
      timer = setTimeout(finish, Math.max(0, arrived + settle - now()));
    };
    const onKey = (key) => {
      if (key.timeStamp > clickedAt) {
        finish();
        return;
      }
      const arrived = now();
      longest = Math.max(longest, arrived - last);
      last = arrived;
      waitAfter(arrived);
    };
    target.addEventListener('keydown', onKey, { capture: true });
    waitAfter(lastBefore);
  });
}
