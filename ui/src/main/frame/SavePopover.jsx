// @ts-check
// The header's save popover: saves the job on screen as a new saved job.
import { SaveJobFields } from '../save-job/SaveJobFields.jsx';
import { presetJobName } from '../save-job/preset-name.js';
import { useJobSave } from '../save-job/use-job-save.js';
import { useText, useWizardStore } from '../wizard-context.js';

const LABELS = { name: 'wizard.profileName', credentials: 'wizard.saveCredentials' };

/** @param {{onClose: () => void}} props */
export function SavePopover({ onClose }) {
  const t = useText();
  const store = useWizardStore();
  const saving = useJobSave(presetJobName(store.get()), onClose);
  return (
    <div class="save-popover" role="dialog" aria-labelledby="save-popover-title" data-popover="save-job">
      <h3 id="save-popover-title">{t('wizard.saveProfile')}</h3>
      <SaveJobFields saving={saving} labels={LABELS} />
      <div class="dialog-buttons">
        {saving.problem ? (
          <button type="button" data-action="save-popover-ok" onClick={onClose}>
            {t('dialog.ok')}
          </button>
        ) : (
          !saving.saved && (
            <button type="button" class="primary" data-action="save-popover-confirm" disabled={saving.busy} onClick={saving.save}>
              {t('wizard.save')}
            </button>
          )
        )}
      </div>
    </div>
  );
}
