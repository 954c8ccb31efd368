import { useState } from 'react';
import Icon from '../../components/Icon.jsx';
import { initialsAvatarUrl } from '../../lib/voices.js';

/**
 * The mark of the chosen voice over its portrait. An initials avatar is as
 * orange as the mark and the ring around it, so there the check is white and
 * a white line parts the ring from the circle.
 */
function ChosenMark({ initials }) {
  return (
    <div
      data-testid="voice-mark"
      className={`absolute inset-0 rounded-full bg-primary/10 flex items-end justify-center ${
        initials ? 'shadow-[inset_0_0_0_2px_#fff]' : ''
      }`}
    >
      <Icon name="check_circle" filled className={`text-sm ${initials ? 'text-white' : 'text-primary'}`} />
    </div>
  );
}

/**
 * A voice's portrait, with the chosen mark over it when `chosen`. When it
 * fails to load it is replaced, once, by an initials avatar; when that fails
 * too, no further load is tried and the initial is drawn in place, so the
 * card stays tidy without a network.
 */
export default function Portrait({ voice, className, chosen = false }) {
  const [stage, setStage] = useState('portrait');
  const mark = chosen && <ChosenMark initials={stage !== 'portrait'} />;
  if (stage === 'none') {
    return (
      <>
        <span className={`flex items-center justify-center bg-primary text-white font-bold text-lg ${className}`} aria-label={voice.name}>
          {voice.name.charAt(0)}
        </span>
        {mark}
      </>
    );
  }
  const src = stage === 'portrait' ? voice.img : initialsAvatarUrl(voice.name);
  const onError = () => setStage(stage === 'portrait' ? 'avatar' : 'none');
  return (
    <>
      <img src={src} alt={voice.name} onError={onError} className={className} />
      {mark}
    </>
  );
}
