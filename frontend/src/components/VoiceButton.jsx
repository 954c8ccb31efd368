/**
 * The button that chooses one voice, as the voice grids of the pages draw
 * it: it carries the voice's name and whether it is the chosen one for the
 * tests and the styles, and calls `onChoose` with the name when clicked.
 * `className` and `children` are the grid's own look.
 */
export default function VoiceButton({ voice, chosen, onChoose, testId, className, children }) {
  return (
    <button
      type="button"
      data-testid={testId}
      data-voice={voice.name}
      data-selected={chosen ? 'true' : 'false'}
      onClick={() => onChoose(voice.name)}
      className={className}
    >
      {children}
    </button>
  );
}
