// @ts-check
// The dialog that saves the finished job, its passwords in the credential vault.
import { defaultJobName } from '../../../shared/wizard/saved-job-key.js';
import { SaveJobFields } from '../../save-job/SaveJobFields.jsx';
import { useJobSave } from '../../save-job/use-job-save.js';
import { useText, useWizardStore } from '../../wizard-context.js';

const LABELS = { name: 'finished.profileName', credentials: 'finished.saveCredentials', placeholder: 'finished.profilePlaceholder' };

/** @param {{onClose: (saved: boolean) => void}} props */
export function SaveJobDialog({ onClose }) {
  const t = useText();
  const store = useWizardStore();
  const saving = useJobSave(defaultJobName(store.get()), onClose);
  return (
    <div class="dialog-backdrop">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="save-job-title" data-dialog="save-job">
        <h2 id="save-job-title">{t('finished.saveJobProfile')}</h2>
        <SaveJobFields saving={saving} labels={LABELS} />
        <div class="dialog-buttons">
          <button type="button" disabled={saving.saved} onClick={() => onClose(saving.stored)}>
            {saving.problem ? t('dialog.ok') : t('finished.cancel')}
          </button>
          {!saving.problem && !saving.saved && (
            <button type="button" class="primary" data-action="save-job-confirm" disabled={saving.busy} onClick={saving.save}>
              {t('finished.save')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
