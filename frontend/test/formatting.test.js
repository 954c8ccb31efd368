import { describe, expect, it } from 'vitest';
import { formatTime } from '../src/lib/formatTime.js';
import { makeEntryId } from '../src/lib/ids.js';

describe('formatTime', () => {
  it.each([
    [0, '00:00'],
    [0.999, '00:00'],
    [59.9, '00:59'],
    [60, '01:00'],
    [61.5, '01:01'],
    [600, '10:00'],
    [3599.99, '59:59'],
    [6000, '100:00'],
  ])('%s s is %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });
});

describe('makeEntryId', () => {
  it.each([
    [1765843200123, 0.5, '1765843200123-i'],
    [1765843200123, 0.25, '1765843200123-9'],
    [1765843200123, 0, '1765843200123-'],
  ])('time %s with random %s gives %s', (now, random, id) => {
    expect(makeEntryId(now, random)).toBe(id);
  });

  it('has the time, "-" and up to six base-36 digits by default', () => {
    const before = Date.now();
    const id = makeEntryId();
    const [time, digits] = id.split('-');
    expect(Number(time)).toBeGreaterThanOrEqual(before);
    expect(digits).toMatch(/^[0-9a-z]{0,6}$/);
  });
});
