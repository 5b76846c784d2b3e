// @ts-check
// The settings panel's saved-jobs section: export to a password-protected
// file, import from one, and resetting the password vault; diagnostics.
import { useState } from 'preact/hooks';
import { errorText } from '../../../shared/errors/error-text.js';
import { importOutcome } from '../../../shared/jobs/import-outcome.js';
import { dayOf } from '../../../shared/jobs/job-record.js';
import { MIN_PASSWORD_CHARS } from '../../../shared/jobs/packaging-rules.js';
import { useBridge } from '../../bridge-context.js';
import { useText, useWizard } from '../../wizard-context.js';

const selectLocale = (/** @type {Record<string, any>} */ state) => state.locale;

/** The export file's filter. */
const EXPORT_FILTER = { name: 'quillbox Export', extensions: ['quillbox'] };

export function SavedJobsTransfer() {
  const t = useText();
  const bridge = useBridge();
  const locale = useWizard(selectLocale);
  const [dialog, setDialog] = useState(/** @type {{kind: 'export'} | {kind: 'import', bundle: string} | {kind: 'reset'} | null} */ (null));
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState(/** @type {{tone: string, text: string} | null} */ (null));

  const close = () => {
    setDialog(null);
    setPassword('');
    setBusy(false);
  };
  const exportJobs = async () => {
    setBusy(true);
    setNote(null);
    try {
      const rows = await bridge.invoke('db_load_profiles');
      const jobs = (Array.isArray(rows) ? rows : []).map((row) => (typeof row.data === 'string' ? JSON.parse(row.data) : row.data));
      const bundle = await bridge.invoke('export_profiles', { profilesJson: JSON.stringify(jobs), password });
      const path = await bridge.plugin('dialog|save', {
        title: t('settings.saveExport'),
        defaultPath: `quillbox-export-${dayOf(new Date())}.quillbox`,
        filters: [EXPORT_FILTER],
      });
      if (!path) {
        setBusy(false);
        return;
      }
      await bridge.plugin('fs|write_text_file', { path, contents: String(bundle) });
      close();
      setNote({ tone: 'success', text: t('settings.exportedSuccess') });
    } catch (failure) {
      setBusy(false);
      setNote({ tone: 'error', text: `${t('settings.exportFailedPrefix')} ${errorText(failure, locale)}` });
    }
  };
  const chooseImport = async () => {
    setNote(null);
    try {
      const path = await bridge.plugin('dialog|open', { title: t('settings.openExportFile'), filters: [EXPORT_FILTER] });
      if (!path) return;
      const bundle = await bridge.invoke('read_profile_bundle', { path: Array.isArray(path) ? path[0] : path });
      setDialog({ kind: 'import', bundle: String(bundle) });
    } catch (failure) {
      setNote({ tone: 'error', text: errorText(failure, locale) });
    }
  };
  const importJobs = async (/** @type {string} */ bundle) => {
    setBusy(true);
    setNote(null);
    try {
      const answer = await bridge.invoke('import_profiles', { bundleJson: bundle, password });
      const jobs = typeof answer === 'string' ? JSON.parse(answer) : answer;
      const list = Array.isArray(jobs) ? jobs : [];
      let failed = 0;
      for (const job of list) {
        const updated = { ...job, updatedAt: new Date().toISOString() };
        try {
          await bridge.invoke('db_save_profile', { id: updated.id, name: updated.name, dataJson: JSON.stringify(updated) });
        } catch {
          failed += 1;
        }
      }
      const outcome = importOutcome(list.length, failed, locale);
      close();
      setNote({ tone: outcome.tone === 'ok' ? 'success' : outcome.tone, text: outcome.text });
    } catch (failure) {
      setBusy(false);
      setNote({ tone: 'error', text: String(failure).includes('Wrong password') ? t('settings.wrongPassword') : errorText(failure, locale) });
    }
  };
  const resetVault = async () => {
    setBusy(true);
    try {
      await bridge.invoke('reset_vault');
      close();
      setNote({ tone: 'success', text: t('vault.resetDone') });
    } catch {
      close();
      setNote({ tone: 'error', text: t('vault.resetFailed') });
    }
  };
  const enough = [...password].length >= MIN_PASSWORD_CHARS;

  return (
    <>
      <section class="saved-jobs-transfer">
        <h3>{t('jobs.saved')}</h3>
        <p class="hint">{t('settings.exportEncryptedDesc')}</p>
        <div class="button-row">
          <button type="button" data-action="export-jobs" onClick={() => setDialog({ kind: 'export' })}>{t('settings.exportBtn')}</button>
          <button type="button" data-action="import-jobs" onClick={chooseImport}>{t('settings.importBtn')}</button>
        </div>
        <p class="hint">{t('vault.resetDesc')}</p>
        <button type="button" data-action="reset-vault" onClick={() => setDialog({ kind: 'reset' })}>{t('vault.reset')}</button>
        {note && <p class={`notice notice-${note.tone}`} data-field="transfer-note" role="status">{note.text}</p>}
      </section>
      <section>
        <h3>{t('settings.diagnostics')}</h3>
        <p class="hint">{t('settings.diagnosticsHint')}</p>
        <button type="button" data-action="open-logs" onClick={() => bridge.invoke('open_logs_folder').catch(() => {})}>{t('running.debugLog')}</button>
      </section>
      {dialog && (
        <div class="dialog-backdrop">
          <div class="dialog" role="dialog" aria-modal="true" data-dialog={`jobs-${dialog.kind}`}>
            {dialog.kind === 'reset' ? (
              <>
                <h2>{t('vault.resetTitle')}</h2>
                <p>{t('vault.resetConfirmText')}</p>
              </>
            ) : (
              <>
                <h2>{t(dialog.kind === 'export' ? 'settings.encryptExport' : 'settings.decryptImport')}</h2>
                <p>{t(dialog.kind === 'export' ? 'settings.encryptExportDesc' : 'settings.decryptImportDesc')}</p>
                <input type="password" data-field="bundle-password" autocomplete="new-password" value={password}
                  onInput={(event) => setPassword(event.currentTarget.value)} />
                {dialog.kind === 'export' && !enough && <p class="hint">{t('finished.minChars')}</p>}
              </>
            )}
            <div class="dialog-buttons">
              <button type="button" onClick={close}>{t('settings.cancel')}</button>
              {dialog.kind === 'reset' ? (
                <button type="button" class="danger" data-action="reset-vault-confirm" disabled={busy} onClick={resetVault}>
                  {t(busy ? 'vault.resetting' : 'vault.resetConfirmBtn')}
                </button>
              ) : (
                <button type="button" class="primary" data-action={`${dialog.kind}-confirm`}
                  disabled={busy || (dialog.kind === 'export' ? !enough : !password)}
                  onClick={() => (dialog.kind === 'export' ? exportJobs() : importJobs(dialog.bundle))}>
                  {t(dialog.kind === 'export' ? 'settings.exportBtn' : 'settings.importBtn')}
                </button>
              )}
            </div>
          </div>
        </div>
      )}
    </>
  );
}
