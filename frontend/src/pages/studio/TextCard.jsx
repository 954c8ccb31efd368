import { useEffect, useImperativeHandle, useRef, useState } from 'react';
import Card from '../../components/Card.jsx';
import Icon from '../../components/Icon.jsx';
import { afterKeysTypedBefore, watchKeyArrivals } from '../../lib/typedKeys.js';

export const MAX_TEXT = 5000;

/**
 * Studio's input card: the text box with its counter. The text lives here,
 * so that a key redraws this card alone and not the voices, the player and
 * the rest of the page; the page is told only when the text turns blank or
 * stops being blank, and reaches the text through `ref`: `afterTyping(event)`
 * answers the text once the keys typed before `event` (a click) are in,
 * `replace(value)` puts in a whole new text and `hasFocus()` tells whether
 * the keys go to the box.
 */
export default function TextCard({ ref, initialText, onBlankChange }) {
  const [text, setText] = useState(initialText);
  const box = useRef(null);
  // When the last key reached the page: a click made long after it has no
  // key still on its way to wait for.
  const keys = useRef(null);
  useEffect(() => {
    const watch = watchKeyArrivals(window);
    keys.current = watch;
    return watch.stop;
  }, []);
  const focused = () => box.current !== null && document.activeElement === box.current;
  const read = () => box.current?.value ?? '';
  const change = (value) => {
    setText(value);
    onBlankChange(value.trim() === '');
  };
  useImperativeHandle(ref, () => ({
    // Keys still on their way go to the box only while it has the focus.
    afterTyping: (event) =>
      focused() ? afterKeysTypedBefore(event, read, { lastKeyAt: keys.current.lastAt }) : Promise.resolve(read()),
    replace: change,
    hasFocus: focused,
  }));

  return (
    // Sized by the column, never by its content, as is the text box in it:
    // an edit then lays out and repaints inside the card alone, not the whole
    // page around it.
    <Card className="flex-1 min-h-0 flex flex-col p-6 [contain:strict]">
      <div className="flex items-center justify-between mb-3">
        <div className="flex items-center gap-2">
          <Icon name="edit_note" className="text-xl text-primary" />
          <span className="text-sm font-bold uppercase tracking-wider text-text-muted">Input Text</span>
        </div>
        <span data-testid="char-counter" className="px-3 py-1 rounded-full bg-orange-50 text-xs font-bold text-primary">
          {`${text.length} / ${MAX_TEXT}`}
        </span>
      </div>
      <textarea
        ref={box}
        data-testid="text-input"
        value={text}
        maxLength={MAX_TEXT}
        onChange={(event) => change(event.target.value)}
        placeholder="Type or paste your text here to convert to speech…"
        className="flex-1 min-h-0 w-full resize-none border-0 p-0 text-[1.05rem] font-medium leading-relaxed placeholder-gray-300 focus:ring-0 bg-transparent [contain:strict]"
      />
      <div className="flex items-center gap-2 mt-3 text-xs text-text-muted">
        <Icon name="info" className="text-base" />
        Supports up to 5,000 characters per generation
      </div>
    </Card>
  );
}
