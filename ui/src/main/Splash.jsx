// @ts-check
// The logo and word mark shown while the page starts: 1.0 s, then a 0.4 s fade.
import { useEffect, useState } from 'preact/hooks';

/** How long the splash stays fully visible, in milliseconds. */
const SPLASH_SHOWN_MS = 1000;
/** When the faded splash is removed, in milliseconds. */
const SPLASH_GONE_MS = 1400;

/**
 * Milliseconds the splash has been on screen before this component: index.html
 * paints the same splash as the page's first paint, before the page's module
 * has loaded.
 */
function alreadyShownMs() {
  const firstPaint = performance.getEntriesByType('paint')[0];
  return firstPaint ? Math.max(0, performance.now() - firstPaint.startTime) : 0;
}

export function Splash() {
  const [phase, setPhase] = useState('shown');
  useEffect(() => {
    const shown = alreadyShownMs();
    const fade = setTimeout(() => setPhase('fading'), Math.max(0, SPLASH_SHOWN_MS - shown));
    const gone = setTimeout(() => setPhase('gone'), Math.max(0, SPLASH_GONE_MS - shown));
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
