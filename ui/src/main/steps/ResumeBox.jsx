// @ts-check
// An export already in the output folder: continue it, or start in a new folder.
import { useText } from '../wizard-context.js';

/**
 * @param {{fresh: boolean, text: string, newFolder: string, encrypted: boolean, busy: boolean, problem: string | null,
 *   onChoose: (fresh: boolean) => void}} props
 */
export function ResumeBox({ fresh, text, newFolder, encrypted, busy, problem, onChoose }) {
  const t = useText();
  return (
    <section class="card resume-box" aria-labelledby="resume-title" aria-busy={busy}>
      <h2 id="resume-title" class="section-title">
        {t('resume.choiceLabel')}
      </h2>
      {fresh ? (
        <>
          <p>{t('resume.freshText', { folder: newFolder })}</p>
          <button type="button" data-action="resume-back" disabled={busy} onClick={() => onChoose(false)}>
            {t('resume.back')}
          </button>
        </>
      ) : (
        <>
          <p>{text}</p>
          <div class="choice-cards two">
            <button type="button" class="choice-card selected" aria-pressed="true" disabled={busy}>
              <span class="choice-title">{t('resume.continue')}</span>
            </button>
            <button
              type="button"
              class="choice-card"
              aria-pressed="false"
              data-action="resume-fresh"
              disabled={busy}
              onClick={() => onChoose(true)}
            >
              <span class="choice-title">{t('resume.fresh')}</span>
            </button>
          </div>
        </>
      )}
      {encrypted && <p class="muted">{t('resume.encrypted')}</p>}
      {problem && (
        <p class="notice notice-error" role="alert">
          {problem}
        </p>
      )}
    </section>
  );
}
