// @ts-check
// The check's three stages while it runs, and briefly once it is done.
import { useText } from '../wizard-context.js';

/** Running and done texts of each stage. */
const STAGES = [
  ['preflight.checkingConnection', 'preflight.doneConnection'],
  ['preflight.countingFolders', 'preflight.doneCounting'],
  ['preflight.calculatingSize', 'preflight.doneSize'],
];

/**
 * @param {{done: boolean}} props
 */
export function CheckProgress({ done }) {
  const t = useText();
  return (
    <div class="card check-progress" aria-live="polite" data-done={String(done)}>
      <h2>{done ? t('preflight.finished') : t('preflight.running')}</h2>
      <ol class="progress-lines">
        {STAGES.map(([running, finished]) => (
          <li key={running} class={done ? 'progress-line done' : 'progress-line running'}>
            <span class="progress-mark" aria-hidden="true">
              {done ? '✓' : <span class="spinner" />}
            </span>
            {t(done ? finished : running)}
          </li>
        ))}
      </ol>
    </div>
  );
}
