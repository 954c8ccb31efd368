import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_SETTLE_MS, SETTLE_MS, afterKeysTypedBefore } from '../src/lib/typedKeys.js';

// Keys as the web view delivers them: events with the time they were made,
// dispatched at the time they arrive.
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
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('waits for late keys made before the click, and reads once they stop', async () => {
    const { target, key } = keyTarget();
    let text = 'Shor';
    const answer = watch(afterKeysTypedBefore({ timeStamp: 1000 }, () => text, { target, now: () => Date.now() }));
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
    const answer = afterKeysTypedBefore({ timeStamp: 1000 }, () => text, { target, now: () => Date.now() });
    key(999);
    text += '.';
    key(1001);
    text += 'x';
    expect(await answer).toBe('Short.');
  });

  it('waits longer when late keys come slowly, up to a bound', async () => {
    const { target, key } = keyTarget();
    let text = '';
    const answer = watch(afterKeysTypedBefore({ timeStamp: 1000 }, () => text, { target, now: () => Date.now() }));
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

  it('with no key coming reads after the settling time, and stops listening', async () => {
    const { target, key } = keyTarget();
    const read = vi.fn(() => 'all');
    const answer = afterKeysTypedBefore({ timeStamp: 1000 }, read, { target, now: () => Date.now() });
    vi.advanceTimersByTime(SETTLE_MS);
    expect(await answer).toBe('all');
    key(999);
    vi.advanceTimersByTime(SETTLE_MS);
    expect(read).toHaveBeenCalledTimes(1);
  });
});
