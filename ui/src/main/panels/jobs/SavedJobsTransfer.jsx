// @ts-check
// The settings panel's saved jobs: export to a password-protected file and
// import from one.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../../shared/errors/error-text.js';
import { vaultProblemOf } from '../../../shared/errors/vault-problem.js';
import { importOutcome } from '../../../shared/jobs/import-outcome.js';
import { dayOf } from '../../../shared/jobs/job-record.js';
import { MIN_PASSWORD_CHARS } from '../../../shared/jobs/packaging-rules.js';
import { useBridge } from '../../bridge-context.js';
import { useText, useWizard } from '../../wizard-context.js';
import { VaultProblem } from '../VaultProblem.jsx';

/** @typedef {import('../../../shared/wizard/records.js').WizardState} WizardState */

const selectLocale = (/** @type {WizardState} */ state) => state.locale;

/** The export file's filter. */
const EXPORT_FILTER = { name: 'quillbox Export', extensions: ['quillbox'] };

/** How long a success stays before its dialog closes, in milliseconds. */
const CLOSE_AFTER_MS = 1500;

/**
 * @typedef {{tone: 'success' | 'warning' | 'error', text: string} | {tone: 'vault', kind: import('../../../shared/errors/vault-problem.js').VaultProblemKind}} Note
 */

/** @param {{busy: boolean}} props a job runs or stops: no import */
export function SavedJobsTransfer({ busy: jobBusy }) {
  const t = useText();
  const bridge = useBridge();
  const locale = useWizard(selectLocale);
  const [dialog, setDialog] = useState(/** @type {{kind: 'export'} | {kind: 'import', bundle: string} | null} */ (null));
  const [password, setPassword] = useState('');
  const [visible, setVisible] = useState(false);
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState(/** @type {Note | null} */ (null));
  const [chooseProblem, setChooseProblem] = useState(/** @type {string | null} */ (null));
  const closeTimer = useRef(0);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const close = () => {
    clearTimeout(closeTimer.current);
    setDialog(null);
    setPassword('');
    setWorking(false);
    setNote(null);
  };
  const closeSoon = () => {
    setPassword('');
    closeTimer.current = window.setTimeout(close, CLOSE_AFTER_MS);
  };
  const failed = (/** @type {unknown} */ failure, /** @type {(failure: unknown) => string} */ describe) => {
    setWorking(false);
    const kind = vaultProblemOf(failure);
    setNote(kind ? { tone: 'vault', kind } : { tone: 'error', text: describe(failure) });
  };

  const exportJobs = async () => {
    setWorking(true);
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
        setWorking(false);
        return;
      }
      await bridge.plugin('fs|write_text_file', { path, contents: String(bundle) });
      setNote({ tone: 'success', text: t('settings.exportedSuccess') });
      closeSoon();
    } catch (failure) {
      failed(failure, (error) => `${t('settings.exportFailedPrefix')} ${errorText(error, locale)}`);
    }
  };
  const chooseImport = async () => {
    setChooseProblem(null);
    try {
      const path = await bridge.plugin('dialog|open', { title: t('settings.openExportFile'), filters: [EXPORT_FILTER] });
      if (!path) return;
      const bundle = await bridge.invoke('read_profile_bundle', { path: Array.isArray(path) ? path[0] : path });
      setNote(null);
      setDialog({ kind: 'import', bundle: String(bundle) });
    } catch (failure) {
      setChooseProblem(errorText(failure, locale));
    }
  };
  const importJobs = async (/** @type {string} */ bundle) => {
    setWorking(true);
    setNote(null);
    try {
      const answer = await bridge.invoke('import_profiles', { bundleJson: bundle, password });
      const jobs = typeof answer === 'string' ? JSON.parse(answer) : answer;
      const list = Array.isArray(jobs) ? jobs : [];
      let notSaved = 0;
      for (const job of list) {
        const updated = { ...job, updatedAt: new Date().toISOString() };
        try {
          await bridge.invoke('db_save_profile', { id: updated.id, name: updated.name, dataJson: JSON.stringify(updated) });
        } catch {
          notSaved += 1;
        }
      }
      const outcome = importOutcome(list.length, notSaved, locale);
      setNote({ tone: outcome.tone === 'ok' ? 'success' : outcome.tone, text: outcome.text });
      if (outcome.tone === 'ok') closeSoon();
      else setWorking(false);
    } catch (failure) {
      failed(failure, (error) => (String(error).includes('Wrong password') ? t('settings.wrongPassword') : errorText(error, locale)));
    }
  };
  const enough = [...password].length >= MIN_PASSWORD_CHARS;
  const finished = note?.tone === 'success';

  return (
    <div class="saved-jobs-transfer">
      <p class="hint">{t('settings.exportEncryptedDesc')}</p>
      <div class="button-row">
        <button type="button" data-action="export-jobs" onClick={() => setDialog({ kind: 'export' })}>
          {t('settings.exportBtn')}
        </button>
        <button type="button" data-action="import-jobs" disabled={jobBusy} onClick={chooseImport}>
          {t('settings.importBtn')}
        </button>
      </div>
      {chooseProblem && (
        <p class="notice notice-error" data-field="import-file-problem" role="alert">
          {chooseProblem}
        </p>
      )}
      {dialog && (
        <div class="dialog-backdrop">
          <div class="dialog" role="dialog" aria-modal="true" data-dialog={`jobs-${dialog.kind}`}>
            <h2>{t(dialog.kind === 'export' ? 'settings.encryptExport' : 'settings.decryptImport')}</h2>
            <p>{t(dialog.kind === 'export' ? 'settings.encryptExportDesc' : 'settings.decryptImportDesc')}</p>
            <span class="input-with-button">
              <input
                type={visible ? 'text' : 'password'}
                data-field="bundle-password"
                autocomplete="new-password"
                value={password}
                disabled={working || finished}
                onInput={(event) => setPassword(event.currentTarget.value)}
              />
              <button
                type="button"
                class="inline-button"
                aria-pressed={visible}
                aria-label={t(visible ? 'a11y.hideArchivePassword' : 'a11y.showArchivePassword')}
                onClick={() => setVisible(!visible)}
              >
                {visible ? '◉' : '◎'}
              </button>
            </span>
            {dialog.kind === 'export' && !enough && !finished && <p class="hint">{t('finished.minChars')}</p>}
            {note && note.tone === 'vault' && <VaultProblem kind={note.kind} />}
            {note && note.tone !== 'vault' && (
              <p class={`notice notice-${note.tone}`} data-field="transfer-note" data-tone={note.tone} role="status">
                {note.text}
              </p>
            )}
            <div class="dialog-buttons">
              <button type="button" disabled={working && !finished} onClick={close}>
                {t('settings.cancel')}
              </button>
              {!finished && (
                <button
                  type="button"
                  class="primary"
                  data-action={`${dialog.kind}-confirm`}
                  disabled={working || (dialog.kind === 'export' ? !enough : !password)}
                  onClick={() => (dialog.kind === 'export' ? exportJobs() : importJobs(dialog.bundle))}
                >
                  {t(dialog.kind === 'export' ? 'settings.exportBtn' : 'settings.importBtn')}
                </button>
              )}
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
