import { useState } from 'react';
import Icon from '../../components/Icon.jsx';
import { initialsAvatarUrl } from '../../lib/voices.js';

/**
 * The tint of the chosen voice over its portrait. An initials avatar is as
 * orange as the tint and the ring around it, so there a white line parts
 * the ring from the circle.
 */
function ChosenTint({ initials }) {
  return (
    <div
      data-testid="voice-mark"
      className={`absolute inset-0 rounded-full bg-primary/10 ${initials ? 'shadow-[inset_0_0_0_2px_#fff]' : ''}`}
    />
  );
}

/**
 * The check of the chosen voice, for the lower right of its circle, where
 * no initial reaches: a white disc with the tick in the primary colour,
 * edged in the primary colour, which reads on a photograph, on an orange
 * initials circle and on the white card alike. It stands outside the
 * circle's clipping, so the caller places it beside the circle.
 */
export function ChosenCheck() {
  return (
    <span data-testid="voice-check" className="absolute right-0 bottom-0 flex rounded-full bg-primary p-px">
      <Icon name="check_circle" filled className="text-sm text-white" />
    </span>
  );
}

/**
 * A voice's portrait, sized by `className`, with the chosen tint over it
 * when `chosen`. When it fails to load it is replaced, once, by an initials
 * avatar; when that fails too, no further load is tried and the initial is
 * drawn in place, at half the circle's size as the avatar draws it, so the
 * card looks the same without a network.
 */
export default function Portrait({ voice, className, chosen = false }) {
  const [stage, setStage] = useState('portrait');
  const tint = chosen && <ChosenTint initials={stage !== 'portrait'} />;
  if (stage === 'none') {
    return (
      <>
        <span
          className={`flex items-center justify-center bg-primary text-white font-bold text-2xl leading-none ${className}`}
          aria-label={voice.name}
        >
          {voice.name.charAt(0)}
        </span>
        {tint}
      </>
    );
  }
  const src = stage === 'portrait' ? voice.img : initialsAvatarUrl(voice.name);
  const onError = () => setStage(stage === 'portrait' ? 'avatar' : 'none');
  return (
    <>
      <img src={src} alt={voice.name} onError={onError} className={`object-cover text-[9px] ${className}`} />
      {tint}
    </>
  );
}
