/**
 * A Material Symbols ligature; size and colour come from `className`. The box
 * is one em square, as the icon font draws it, so that without the remote
 * font the ligature's name is clipped instead of pushing the layout apart.
 */
export default function Icon({ name, className = '', style }) {
  return (
    <span
      className={`material-symbols-outlined inline-block w-[1em] h-[1em] leading-none overflow-hidden shrink-0 ${className}`}
      style={style}
      aria-hidden="true"
    >
      {name}
    </span>
  );
}
