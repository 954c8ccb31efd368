// Keys typed just before a click can reach the page after the click: the web
// view hands the page one key at a time, each once the page has dealt with
// the one before, while a mouse button does not wait behind them. Every
// event carries the time at which it was made, so the page can tell a key
// typed before a click from one typed after it; what it cannot see is how
// many are still on their way, only the pace at which they come.

// The least time to wait, after the click or after a key typed before it,
// for another such key.
export const SETTLE_MS = 250;
// Late keys come at the pace at which the window hands them on; the wait is
// this many times the longest gap between them seen so far, within bounds.
const PACE_FACTOR = 3;
export const MAX_SETTLE_MS = 2000;

/**
 * Answers `read()` once every key typed before `event` has reached the page:
 * at the first key typed after it (before that key does anything), or once
 * no earlier key has come for a while (see above). `now` is the clock the
 * keys' arrival is measured by.
 */
export function afterKeysTypedBefore(event, read, { target = window, now = () => performance.now() } = {}) {
  const clickedAt = event.timeStamp;
  return new Promise((resolve) => {
    let timer = 0;
    let last = now();
    let longest = 0;
    const finish = () => {
      clearTimeout(timer);
      target.removeEventListener('keydown', onKey, { capture: true });
      resolve(read());
    };
    const wait = () => {
      clearTimeout(timer);
      timer = setTimeout(finish, Math.min(MAX_SETTLE_MS, Math.max(SETTLE_MS, PACE_FACTOR * longest)));
    };
    const onKey = (key) => {
      if (key.timeStamp > clickedAt) {
        finish();
        return;
      }
      const arrived = now();
      longest = Math.max(longest, arrived - last);
      last = arrived;
      wait();
    };
    target.addEventListener('keydown', onKey, { capture: true });
    wait();
  });
}
