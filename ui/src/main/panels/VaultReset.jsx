// @ts-check
// Resetting the password vault: a button, its question and the outcome.
import { useState } from 'preact/hooks';
import { withoutVaultProblem } from '../../shared/errors/vault-problem.js';
import { useBridge } from '../bridge-context.js';
import { useText, useWizardStore } from '../wizard-context.js';

/** @param {{withDescription?: boolean}} props */
export function VaultReset({ withDescription = true }) {
  const t = useText();
  const bridge = useBridge();
  const store = useWizardStore();
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState(/** @type {{tone: string, key: string} | null} */ (null));

  const reset = async () => {
    setBusy(true);
    try {
      await bridge.invoke('reset_vault');
      store.update(withoutVaultProblem);
      setNote({ tone: 'success', key: 'vault.resetDone' });
    } catch {
      setNote({ tone: 'error', key: 'vault.resetFailed' });
    }
    setBusy(false);
    setAsking(false);
  };
  return (
    <div class="vault-reset">
      {withDescription && <p class="hint">{t('vault.resetDesc')}</p>}
      <button type="button" data-action="reset-vault" onClick={() => setAsking(true)}>
        {t('vault.reset')}
      </button>
      {note && (
        <p class={`notice notice-${note.tone}`} data-field="vault-reset-note" role="status">
          {t(note.key)}
        </p>
      )}
      {asking && (
        <div class="dialog-backdrop">
          <div class="dialog" role="alertdialog" aria-modal="true" aria-labelledby="vault-reset-title" data-dialog="vault-reset">
            <h2 id="vault-reset-title">{t('vault.resetTitle')}</h2>
            <p>{t('vault.resetConfirmText')}</p>
            <div class="dialog-buttons">
              <button type="button" disabled={busy} onClick={() => setAsking(false)}>
                {t('settings.cancel')}
              </button>
              <button type="button" class="danger" data-action="reset-vault-confirm" disabled={busy} onClick={reset}>
                {t(busy ? 'vault.resetting' : 'vault.resetConfirmBtn')}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
