/**
 * A page's header row, 32 px from the sides: on the left the title (display
 * font, bold, 1.875rem) with `below` (a status or count line) under it; on
 * the right `children`, the page's buttons, 12 px apart. `tight` gives 20 px
 * above and below instead of 24 px. The title keeps its one line; the right
 * side takes what room is left.
 */
export default function PageHeader({ title, below, tight = false, children }) {
  return (
    <header className={`relative flex items-center justify-between gap-4 px-8 ${tight ? 'py-5' : 'py-6'}`}>
      <div className="shrink-0">
        <h1 className="font-display font-bold text-3xl whitespace-nowrap">{title}</h1>
        {below}
      </div>
      <div className="flex-1 min-w-0 flex items-center justify-end gap-3">{children}</div>
    </header>
  );
}
