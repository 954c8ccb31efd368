import { glow } from '../lib/glow.js';

/**
 * A soft decorative circle behind a page's content, ignoring the pointer:
 * `diameter` px across, blurred by `blur` px, multiplied onto the page's
 * background at `opacity`. `place` gives the circle's box edges as CSS
 * offsets in px (`top` or `bottom`, `left` or `right`); the element itself
 * is larger by the blur's reach all round and holds the blur in its gradient.
 */
export default function SoftCircle({ diameter, blur, colour, opacity, place }) {
  const { background, reach } = glow({ diameter, blur, colour, opacity });
  const style = { width: diameter + 2 * reach, height: diameter + 2 * reach, backgroundImage: background };
  for (const [edge, offset] of Object.entries(place)) style[edge] = offset - reach;
  return <div aria-hidden="true" className="absolute pointer-events-none" style={style} />;
}
