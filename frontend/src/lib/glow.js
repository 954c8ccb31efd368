// The pages' soft decorative circles, drawn as radial gradients that already
// hold the blur and the blending. A CSS blur filter with mix-blend-mode makes
// the web view paint the circle off screen, blur it and blend it again for
// every frame whose changes touch it, and the circles lie behind most of the
// page; a gradient paints at the cost of a plain background.

// The page's own background colour, which the circles lie on: every card
// above them is opaque, so multiplying onto it is all the blend ever did.
export const PAGE_BACKGROUND = '#FFF4EB';

// The circles' colours: Tailwind's orange-200 and purple-200.
export const LIGHT_ORANGE = '#fed7aa';
export const LIGHT_PURPLE = '#e9d5ff';

// How far a Gaussian blur reaches beyond the shape, in standard deviations;
// what lies further out is below a thousandth of the circle's opacity.
const REACH = 3;
const STOPS = 24;

const channels = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

/** The colour that `colour` multiplied onto `background` gives, as "r,g,b". */
export function multiplyOnto(background, colour) {
  const under = channels(background);
  return channels(colour)
    .map((c, i) => Math.round((c * under[i]) / 255))
    .join(',');
}

// I0(x) e^-x, the exponentially scaled modified Bessel function of order 0,
// for x >= 0 (the polynomial fits of Abramowitz and Stegun 9.8.1 and 9.8.2).
function scaledBesselI0(x) {
  if (x < 3.75) {
    const t = (x / 3.75) ** 2;
    return Math.exp(-x) * (1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  const t = 3.75 / x;
  const p = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return p / Math.sqrt(x);
}

/**
 * Coverage at distance `r` from the centre of a disc of `radius` blurred by a
 * Gaussian of standard deviation `sigma` (1 deep inside a large disc, 0 far
 * outside): the Gaussian's weight over the disc, integrated over the disc's
 * rings in closed form and across them by the midpoint rule.
 */
export function blurredDiscCoverage(r, radius, sigma) {
  const steps = 128;
  const s2 = sigma * sigma;
  const step = radius / steps;
  let sum = 0;
  for (let i = 0; i < steps; i += 1) {
    const rho = (i + 0.5) * step;
    sum += (rho / s2) * Math.exp(-((r - rho) ** 2) / (2 * s2)) * scaledBesselI0((r * rho) / s2);
  }
  return sum * step;
}

// Coverage at each gradient stop, for each size of circle and blur in use.
const profiles = new Map();

function coverageProfile(radius, blur, outer) {
  const key = `${radius}/${blur}`;
  if (!profiles.has(key)) {
    const profile = [];
    for (let i = 0; i < STOPS; i += 1) profile.push(blurredDiscCoverage((outer * i) / STOPS, radius, blur));
    profile.push(0);
    profiles.set(key, profile);
  }
  return profiles.get(key);
}

/**
 * A circle of `diameter` px in `colour` at `opacity`, blurred by `blur` px
 * (the standard deviation, as CSS's blur() takes it) and multiplied onto the
 * page's background. Answers the gradient and `reach`, how far the blur
 * spreads beyond the circle's box on each side: the element that shows the
 * gradient must be that much larger all round.
 */
export function glow({ diameter, blur, colour, opacity }) {
  const radius = diameter / 2;
  const reach = REACH * blur;
  const outer = radius + reach;
  const rgb = multiplyOnto(PAGE_BACKGROUND, colour);
  const stops = coverageProfile(radius, blur, outer).map(
    (coverage, i) => `rgba(${rgb},${(opacity * coverage).toFixed(4)}) ${((outer * i) / STOPS).toFixed(1)}px`,
  );
  return { background: `radial-gradient(circle ${outer}px at center, ${stops.join(', ')})`, reach };
}
