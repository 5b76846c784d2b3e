// @ts-check
// The dialog that saves the finished job, its passwords in the credential vault.
import { useEffect, useRef, useState } from 'preact/hooks';
import { vaultProblemOf } from '../../../shared/errors/vault-problem.js';
import { saveJob } from '../../../shared/jobs/saved-jobs.js';
import { setJobSaved } from '../../../shared/wizard/wizard-actions.js';
import { defaultJobName } from '../../../shared/wizard/saved-job-key.js';
import { useBridge } from '../../bridge-context.js';
import { useText, useWizardStore } from '../../wizard-context.js';
import { VaultProblem } from '../../panels/VaultProblem.jsx';

/** How long the saved tick stays before the dialog closes, in milliseconds. */
const CLOSE_AFTER_MS = 1200;

/** @param {{onClose: (saved: boolean) => void}} props */
export function SaveJobDialog({ onClose }) {
  const t = useText();
  const bridge = useBridge();
  const store = useWizardStore();
  const [name, setName] = useState(() => defaultJobName(store.get()));
  const [withPasswords, setWithPasswords] = useState(true);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState(/** @type {string | null} */ (null));
  const [vaultKind, setVaultKind] = useState(/** @type {import('../../../shared/errors/vault-problem.js').VaultProblemKind | null} */ (null));
  // The job itself was stored (its passwords may not have been).
  const [stored, setStored] = useState(false);
  const [saved, setSaved] = useState(false);
  const closeTimer = useRef(0);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const save = async () => {
    setBusy(true);
    setProblem(null);
    try {
      const result = await saveJob({ state: store.get(), name: name.trim() || defaultJobName(store.get()), savePasswords: withPasswords, invoke: bridge.invoke });
      store.update((s) => setJobSaved(s, true, { id: result.profile.id, name: result.profile.name }));
      setStored(true);
      if (result.passwordError) {
        const kind = vaultProblemOf(result.passwordError);
        setBusy(false);
        setVaultKind(kind);
        setProblem(t(kind ? 'vault.savedWithoutPasswords' : 'vault.storeFailed'));
        return;
      }
      setSaved(true);
      closeTimer.current = window.setTimeout(() => onClose(true), CLOSE_AFTER_MS);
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
        {problem && <p class="notice notice-error" data-field="save-problem" role="alert">{problem}</p>}
        {vaultKind && <VaultProblem kind={vaultKind} />}
        {saved && <p class="notice notice-success" data-field="save-done" role="status">{`✓ ${t('wizard.profileSaved')}`}</p>}
        <div class="dialog-buttons">
          <button type="button" disabled={saved} onClick={() => onClose(stored)}>
            {problem ? t('dialog.ok') : t('finished.cancel')}
          </button>
          {!problem && !saved && (
            <button type="button" class="primary" data-action="save-job-confirm" disabled={busy} onClick={save}>{t('finished.save')}</button>
          )}
        </div>
      </div>
    </div>
  );
}
