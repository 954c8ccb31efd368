import Icon from './Icon.jsx';

const TONES = {
  plain: 'border-gray-200 shadow-button-depth-secondary',
  danger: 'text-red-500 border-red-200',
};

/**
 * The white, bordered button beside a page's main action: an icon and a
 * label. `tone` "danger" gives the red text and border of a destructive
 * action; `className` places the button (by default it keeps its width in a
 * header row).
 */
export default function SecondaryButton({ icon, label, onClick, testId, tone = 'plain', className = 'shrink-0 whitespace-nowrap px-4' }) {
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      className={`squishy-btn ${className} flex items-center gap-2 py-2 rounded-xl bg-white border-2 ${TONES[tone]} font-bold text-sm`}
    >
      <Icon name={icon} className="text-xl" />
      {label}
    </button>
  );
}
