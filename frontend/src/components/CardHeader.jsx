import Icon from './Icon.jsx';

/**
 * A card's title line. With `iconClass` (the colours of a small square) the
 * icon sits on that square beside a heading in the display font, as on the
 * Settings cards; without it the icon stands bare in the primary colour
 * beside a bold title, and `children` (a count, a pill) go to the right, as
 * on the Studio cards.
 */
export default function CardHeader({ icon, title, iconClass, children }) {
  if (iconClass) {
    return (
      <div className="flex items-center gap-3 mb-5">
        <span className={`w-9 h-9 rounded-lg flex items-center justify-center ${iconClass}`}>
          <Icon name={icon} className="text-xl" />
        </span>
        <h2 className="font-display font-bold text-xl">{title}</h2>
      </div>
    );
  }
  return (
    <div className="flex items-center justify-between mb-4">
      <div className="flex items-center gap-2 font-bold">
        <Icon name={icon} className="text-xl text-primary" />
        {title}
      </div>
      {children}
    </div>
  );
}
