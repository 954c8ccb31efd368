import { ICONS } from './icons.js';

/**
 * One of the page's Material Symbols icons, drawn from the bundled SVG, one
 * em square in the current text colour; size and colour come from
 * `className`. `filled` picks the icon's filled form. The name stays on the
 * element as `data-icon`, where the ligature text used to be.
 */
export default function Icon({ name, filled = false, className = '', style }) {
  const icon = ICONS[name];
  const shape = icon ? (filled ? icon.filled : icon.outlined) : null;
  return (
    <span
      data-icon={name}
      className={`inline-flex w-[1em] h-[1em] leading-none shrink-0 ${className}`}
      style={style}
      aria-hidden="true"
    >
      {shape && (
        <svg viewBox={shape.viewBox} width="1em" height="1em" fill="currentColor" className="block" focusable="false">
          {shape.paths.map((d) => (
            <path key={d} d={d} />
          ))}
        </svg>
      )}
    </span>
  );
}
