// @ts-check
// The check's findings, each opening to what it means and what to do.
import { useText } from '../wizard-context.js';

/** Signs of the severities. */
const SIGNS = { error: '!', warning: '!', info: 'i' };

/**
 * @param {{findings: import('../../shared/wizard/findings.js').CheckFinding[]}} props
 */
export function FindingsList({ findings }) {
  const t = useText();
  if (!findings.length) return null;
  const firstError = findings.findIndex((finding) => finding.severity === 'error');
  return (
    <section class="findings" aria-labelledby="findings-title">
      <h2 id="findings-title" class="section-title">
        {t('preflight.diagnosticsTitle')} <span class="count-badge">{findings.length}</span>
      </h2>
      {findings.map((finding, index) => (
        <details key={finding.id} class={`finding ${finding.severity}`} data-finding={finding.id} open={index === firstError}>
          <summary>
            <span class="severity-sign" aria-hidden="true">
              {SIGNS[finding.severity]}
            </span>
            <span class="finding-title">{finding.title}</span>
          </summary>
          <p>{finding.description}</p>
          <p>
            <strong>{t('preflight.fix')}</strong> {finding.fix}
          </p>
        </details>
      ))}
    </section>
  );
}
