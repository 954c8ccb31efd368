import { useState } from 'react';
import { initialsAvatarUrl } from '../../lib/voices.js';

/**
 * A voice's portrait. When it fails to load it is replaced, once, by an
 * initials avatar; when that fails too, no further load is tried and the
 * initial is drawn in place, so the card stays tidy without a network.
 */
export default function Portrait({ voice, className }) {
  const [stage, setStage] = useState('portrait');
  if (stage === 'none') {
    return (
      <span className={`flex items-center justify-center bg-primary text-white font-bold text-lg ${className}`} aria-label={voice.name}>
        {voice.name.charAt(0)}
      </span>
    );
  }
  const src = stage === 'portrait' ? voice.img : initialsAvatarUrl(voice.name);
  const onError = () => setStage(stage === 'portrait' ? 'avatar' : 'none');
  return <img src={src} alt={voice.name} onError={onError} className={className} />;
}
