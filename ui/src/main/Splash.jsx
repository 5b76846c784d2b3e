// The logo and word mark shown while the page starts: 1.0 s, then a 0.4 s fade.
import { useEffect, useState } from 'preact/hooks';

/** How long the splash stays fully visible, in milliseconds. */
const SPLASH_SHOWN_MS = 1000;
/** When the faded splash is removed, in milliseconds. */
const SPLASH_GONE_MS = 1400;

export function Splash() {
  const [phase, setPhase] = useState('shown');
  useEffect(() => {
    const fade = setTimeout(() => setPhase('fading'), SPLASH_SHOWN_MS);
    const gone = setTimeout(() => setPhase('gone'), SPLASH_GONE_MS);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, []);
  if (phase === 'gone') return null;
  return (
    <div class={phase === 'fading' ? 'splash fading' : 'splash'} aria-hidden="true">
      <img src="./logo.svg" alt="" />
      <span class="wordmark">Quillbox</span>
    </div>
  );
}
