// @ts-check
// Asks before the home button throws the job away.
import { resetJob } from '../../shared/wizard/wizard-actions.js';
import { hasTypeAndServer } from '../../shared/wizard/saved-job-key.js';
import { homeQuestionKey } from '../home-decision.js';
import { useText, useWizardStore } from '../wizard-context.js';

/**
 * @param {{onClose: () => void, onSaveFirst: () => void}} props
 */
export function HomeDialog({ onClose, onSaveFirst }) {
  const t = useText();
  const store = useWizardStore();
  const confirm = () => {
    store.update(resetJob);
    onClose();
  };
  return (
    <div class="dialog-backdrop">
      <div class="dialog" role="alertdialog" aria-modal="true" aria-labelledby="home-title" data-dialog="home">
        <h2 id="home-title">{t('wizard.goHomeTitle')}</h2>
        <p>{t(homeQuestionKey(store.get()))}</p>
        {store.get().recoveryUnsecured && <p class="hint">{t('recovery.unsecuredNote')}</p>}
        <div class="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t('wizard.cancel')}
          </button>
          {hasTypeAndServer(store.get()) && (
            <button type="button" data-action="save-first" onClick={onSaveFirst}>
              {t('wizard.saveFirst')}
            </button>
          )}
          <button type="button" class="danger" onClick={confirm}>
            {t('wizard.goHomeConfirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
