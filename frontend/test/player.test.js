import { describe, expect, it } from 'vitest';
import { BAR_COUNT, barDelay, barIsPlayed, playbackPosition, progressPercent, seekTarget, stillBarHeight } from '../src/lib/player.js';

const playedBars = (hasAudio, progress) =>
  Array.from({ length: BAR_COUNT }, (_, i) => i).filter((i) => barIsPlayed(i, hasAudio, progress)).length;

describe('player bars', () => {
  it('draws still bars between about 2 % and 34 % of the strip', () => {
    const heights = Array.from({ length: BAR_COUNT }, (_, i) => stillBarHeight(i));
    expect(stillBarHeight(0)).toBeCloseTo(18 + Math.sin(1) * 16, 10);
    expect(Math.min(...heights)).toBeGreaterThanOrEqual(2);
    expect(Math.max(...heights)).toBeLessThanOrEqual(34);
  });

  it('shifts the animation by (i mod 8) × 0.06 s', () => {
    expect([0, 1, 7, 8, 47].map(barDelay).map((d) => +d.toFixed(2))).toEqual([0, 0.06, 0.42, 0, 0.42]);
  });

  it.each([
    ['no recording', false, 100, 0],
    ['nothing played', true, 0, 0],
    ['a quarter', true, 25, 12],
    ['just past a bar edge', true, 25.0001, 13],
    ['the end', true, 100, 48],
  ])('colours the played bars: %s', (_, hasAudio, progress, count) => {
    expect(playedBars(hasAudio, progress)).toBe(count);
  });
});

describe('progress and seeking', () => {
  it.each([
    [0, 0, 0],
    [1, 0, 0],
    [2.5, 10, 25],
    [10, 10, 100],
  ])('position %s of %s s is %s %%', (current, duration, percent) => {
    expect(progressPercent(current, duration)).toBe(percent);
  });

  it.each([
    ['a quarter in', 150, 100, 200, 8, 2],
    ['left of the area', 50, 100, 200, 8, 0],
    ['the far right end', 300, 100, 200, 8, 8],
    ['right of the area', 900, 100, 200, 8, 8],
    ['an empty area', 100, 100, 0, 8, 0],
  ])('a click %s seeks to the right target', (_, x, left, width, duration, target) => {
    expect(seekTarget(x, left, width, duration)).toBe(target);
  });

  it('computes the position from the audio clock', () => {
    expect(playbackPosition(12.5, 10, 1.5)).toBe(4);
  });
});
