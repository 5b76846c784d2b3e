// @ts-check
// The three lines shown while the provider of an address is looked up.
import { LINE_KEYS } from '../../shared/wizard/discovery.js';
import { useText } from '../wizard-context.js';

/** Marks of the line states. */
const MARKS = { pending: '○', running: '', done: '✓', failed: '✕' };

/**
 * @param {{lines: string[], texts: string}} props
 */
export function DiscoveryProgress({ lines, texts }) {
  const t = useText();
  return (
    <ol class="progress-lines card" aria-live="polite">
      {LINE_KEYS.map((key, index) => {
        const lineState = lines[index] ?? 'pending';
        return (
          <li key={key} class={`progress-line ${lineState}`} data-state={lineState}>
            <span class="progress-mark" aria-hidden="true">
              {lineState === 'running' ? <span class="spinner" /> : MARKS[/** @type {'done'} */ (lineState)]}
            </span>
            {t(`${texts}.${key}`)}
          </li>
        );
      })}
    </ol>
  );
}
