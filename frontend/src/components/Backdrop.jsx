import SoftCircle from './SoftCircle.jsx';
import { LIGHT_ORANGE, LIGHT_PURPLE } from '../lib/glow.js';

// The two soft circles behind the History and Settings pages.
export default function Backdrop() {
  return (
    <>
      <SoftCircle diameter={256} blur={64} colour={LIGHT_ORANGE} opacity={0.3} place={{ top: -50, right: -50 }} />
      <SoftCircle diameter={256} blur={64} colour={LIGHT_PURPLE} opacity={0.3} place={{ bottom: -50, left: 200 }} />
    </>
  );
}
