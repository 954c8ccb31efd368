import { describe, expect, it } from 'vitest';
import { blurredDiscCoverage, glow, multiplyOnto } from '../src/lib/glow.js';

describe('blurred disc', () => {
  // A disc of 192 px radius blurred by 64 px, as Studio's circles are; the
  // figures are a two-dimensional convolution's, computed apart from this code.
  it.each([
    [0, 0.9889],
    [96, 0.8962],
    [192, 0.4325],
    [256, 0.1259],
    [384, 0.0009],
  ])('at %d px from the centre covers %f', (r, coverage) => {
    expect(blurredDiscCoverage(r, 192, 64)).toBeCloseTo(coverage, 3);
  });

  it.each([
    [192, 64],
    [128, 64],
  ])('keeps the whole disc of radius %d blurred by %d: blurring moves colour, it adds none', (radius, sigma) => {
    const step = 2;
    let total = 0;
    for (let r = step / 2; r < radius + 6 * sigma; r += step) total += blurredDiscCoverage(r, radius, sigma) * 2 * Math.PI * r * step;
    expect(total / (Math.PI * radius * radius)).toBeCloseTo(1, 2);
  });
});

describe('circle as a gradient', () => {
  it('multiplies the colour onto the page background ahead of time', () => {
    expect(multiplyOnto('#FFF4EB', '#fed7aa')).toBe('254,206,157');
    expect(multiplyOnto('#FFFFFF', '#123456')).toBe('18,52,86');
    expect(multiplyOnto('#000000', '#fed7aa')).toBe('0,0,0');
  });

  it('spreads three blurs beyond the circle and fades to nothing there', () => {
    const { background, reach } = glow({ diameter: 384, blur: 64, colour: '#fed7aa', opacity: 0.25 });
    expect(reach).toBe(192);
    expect(background.startsWith('radial-gradient(circle 384px at center, rgba(254,206,157,0.2472) 0.0px,')).toBe(true);
    expect(background.endsWith('rgba(254,206,157,0.0000) 384.0px)')).toBe(true);
    const alphas = [...background.matchAll(/,(0\.\d+)\) /g)].map((m) => Number(m[1]));
    expect(alphas).toHaveLength(25);
    expect(alphas.every((a, i) => i === 0 || a <= alphas[i - 1])).toBe(true);
  });
});
