// @ts-check
// The dialog that saves the finished job, its passwords in the credential vault.
import { useState } from 'preact/hooks';
import { saveJob } from '../../../shared/jobs/saved-jobs.js';
import { setJobSaved } from '../../../shared/wizard/wizard-actions.js';
import { defaultJobName } from '../../../shared/wizard/saved-job-key.js';
import { useBridge } from '../../bridge-context.js';
import { useText, useWizardStore } from '../../wizard-context.js';

/** @param {{onClose: (saved: boolean) => void}} props */
export function SaveJobDialog({ onClose }) {
  const t = useText();
  const bridge = useBridge();
  const store = useWizardStore();
  const [name, setName] = useState(() => defaultJobName(store.get()));
  const [withPasswords, setWithPasswords] = useState(true);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState(/** @type {string | null} */ (null));

  const save = async () => {
    setBusy(true);
    setProblem(null);
    try {
      const result = await saveJob({ state: store.get(), name: name.trim() || defaultJobName(store.get()), savePasswords: withPasswords, invoke: bridge.invoke });
      store.update((s) => setJobSaved(s, true, { id: result.profile.id, name: result.profile.name }));
      if (result.passwordError) {
        setBusy(false);
        setProblem(t('vault.storeFailed'));
        return;
      }
      onClose(true);
    } catch {
      setBusy(false);
      setProblem(t('profile.saveFailed'));
    }
  };
  return (
    <div class="dialog-backdrop">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="save-job-title" data-dialog="save-job">
        <h2 id="save-job-title">{t('finished.saveJobProfile')}</h2>
        <label class="field">
          {t('finished.profileName')}
          <input type="text" data-field="profile-name" value={name} placeholder={t('finished.profilePlaceholder')}
            onInput={(event) => setName(event.currentTarget.value)} />
        </label>
        <label class="switch-row">
          <input type="checkbox" data-field="save-credentials" checked={withPasswords}
            onChange={(event) => setWithPasswords(event.currentTarget.checked)} />
          {t('finished.saveCredentials')}
        </label>
        {problem && <p class="notice notice-error" role="alert">{problem}</p>}
        <div class="dialog-buttons">
          <button type="button" onClick={() => onClose(false)}>{problem ? t('dialog.ok') : t('finished.cancel')}</button>
          {!problem && (
            <button type="button" class="primary" data-action="save-job-confirm" disabled={busy} onClick={save}>{t('finished.save')}</button>
          )}
        </div>
      </div>
    </div>
  );
}
