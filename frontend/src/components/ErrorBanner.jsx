import Icon from './Icon.jsx';

export default function ErrorBanner({ message, onClose }) {
  return (
    <div
      role="alert"
      data-testid="error-banner"
      className="mx-8 mb-4 flex items-center gap-3 rounded-2xl border-2 border-red-200 bg-red-50 px-4 py-3 text-red-600"
    >
      <Icon name="error" filled className="text-xl" />
      <span data-testid="error-text" className="flex-1 text-sm font-semibold break-words">{message}</span>
      <button type="button" aria-label="Close" data-testid="error-close" onClick={onClose} className="text-red-500 hover:text-red-700">
        <Icon name="close" className="text-xl" />
      </button>
    </div>
  );
}
