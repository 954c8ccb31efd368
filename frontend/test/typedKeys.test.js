import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_SETTLE_MS, SETTLE_MS, afterKeysTypedBefore, watchKeyArrivals } from '../src/lib/typedKeys.js';

// Keys as the web view delivers them: events with the time they were made,
// dispatched at the time they arrive. One clock for both, as in the window:
// the fake timers' Date.now(), which starts at the click.
const CLICK = 1000;
const now = () => Date.now();

function keyTarget() {
  const target = new EventTarget();
  return {
    target,
    key(madeAt) {
      const event = new Event('keydown');
      Object.defineProperty(event, 'timeStamp', { value: madeAt });
      target.dispatchEvent(event);
    },
  };
}

// The wait after a click, with the last key before it arrived at `lastKeyAt`.
function afterClick(target, read, lastKeyAt) {
  return afterKeysTypedBefore({ timeStamp: CLICK }, read, { target, now, lastKeyAt: () => lastKeyAt });
}

// The promise, marked once it has settled.
function watch(promise) {
  promise.then(() => (promise.settled = true));
  return promise;
}

// The answer, after checking that it is still waiting 1 ms before `ms` more
// have passed, and then letting them pass.
async function settlesAfter(answer, ms) {
  vi.advanceTimersByTime(ms - 1);
  await Promise.resolve();
  expect(answer.settled).toBeUndefined();
  vi.advanceTimersByTime(1);
  return answer;
}

describe('keys typed before a click', () => {
  beforeEach(() => vi.useFakeTimers({ now: CLICK }));
  afterEach(() => vi.useRealTimers());

  it('waits for late keys made before the click, and reads once they stop', async () => {
    const { target, key } = keyTarget();
    let text = 'Shor';
    const answer = watch(afterClick(target, () => text, CLICK - 5));
    for (const [madeAt, letter] of [[990, 't'], [992, ' '], [995, 't']]) {
      vi.advanceTimersByTime(50);
      key(madeAt);
      text += letter;
    }
    expect(await settlesAfter(answer, SETTLE_MS)).toBe('Short t');
  });

  it('reads at the first key made after the click, before that key is typed', async () => {
    const { target, key } = keyTarget();
    let text = 'Short';
    const answer = afterClick(target, () => text, CLICK - 5);
    key(999);
    text += '.';
    key(1001);
    text += 'x';
    expect(await answer).toBe('Short.');
  });

  it('waits longer when late keys come slowly, up to a bound', async () => {
    const { target, key } = keyTarget();
    let text = '';
    // The last key before the click came just as it was made.
    const answer = watch(afterClick(target, () => text, CLICK));
    vi.advanceTimersByTime(200);
    key(990);
    text += 'a';
    // The longest gap is 200 ms: the next key may take three times as long.
    vi.advanceTimersByTime(599);
    key(991);
    text += 'b';
    // Now 599 ms, so the wait would be 1797 ms.
    vi.advanceTimersByTime(1796);
    key(992);
    text += 'c';
    // Three times 1796 ms is past the bound.
    expect(await settlesAfter(answer, MAX_SETTLE_MS)).toBe('abc');
  });

  it('with no key coming reads the settling time after the last key arrived, and stops listening', async () => {
    const { target, key } = keyTarget();
    const read = vi.fn(() => 'all');
    const answer = watch(afterClick(target, read, CLICK - 100));
    expect(await settlesAfter(answer, SETTLE_MS - 100)).toBe('all');
    key(999);
    vi.advanceTimersByTime(SETTLE_MS);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it('reads at once when the last key had arrived the settling time or more before the click', async () => {
    for (const lastKeyAt of [CLICK - SETTLE_MS, CLICK - 10 * SETTLE_MS, -Infinity]) {
      const { target, key } = keyTarget();
      let text = 'typed';
      const answer = watch(afterClick(target, () => text, lastKeyAt));
      await Promise.resolve();
      expect(answer.settled, `last key at ${lastKeyAt}`).toBe(true);
      // Not listening: a key now changes nothing of the answer.
      key(999);
      text += '!';
      expect(await answer).toBe('typed');
    }
    // Just inside the settling time, a held-back key may still come.
    const { target } = keyTarget();
    const answer = watch(afterClick(target, () => 'late', CLICK - SETTLE_MS + 1));
    expect(await settlesAfter(answer, 1)).toBe('late');
  });
});

describe('the arrival of keys', () => {
  beforeEach(() => vi.useFakeTimers({ now: 0 }));
  afterEach(() => vi.useRealTimers());

  it('is noted at each key until stopped', () => {
    const { target, key } = keyTarget();
    const arrivals = watchKeyArrivals(target, now);
    expect(arrivals.lastAt()).toBe(-Infinity);
    vi.advanceTimersByTime(40);
    key(5);
    expect(arrivals.lastAt()).toBe(40);
    vi.advanceTimersByTime(30);
    key(50);
    expect(arrivals.lastAt()).toBe(70);
    arrivals.stop();
    vi.advanceTimersByTime(30);
    key(90);
    expect(arrivals.lastAt()).toBe(70);
  });
});
