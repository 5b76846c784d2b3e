// @ts-check
// What the packaging of a finished local job does: a ZIP file, or an
// encrypted archive with its recovery code, its check and the removal of the
// plain folder. The password lives in this hook's memory only, from the
// dialog until the archive was made and checked with its recovery file, or
// until cancel, skip or a failure.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../../shared/errors/error-text.js';
import { lookupText } from '../../../shared/i18n/lookup.js';
import { keepBothPath, recoveryNotWritten } from '../../../shared/jobs/packaging-rules.js';
import { useBridge } from '../../bridge-context.js';
import { useLeaveGuard } from '../../frame/LeaveGuard.jsx';
import { selectFields, useWizard, useWizardStore } from '../../wizard-context.js';

/**
 * @typedef {{kind: 'zip' | 'encrypted', archivePath: string | null, busy: string | null, failure: string | null,
 *   conflict: {path: string, attempt: number} | null, code: string | null, notWritten: string | null,
 *   check: {state: 'idle' | 'running' | 'done' | 'error', files?: number, matched?: number, ok?: boolean, message?: string},
 *   plain: 'kept' | 'confirm' | 'deleting' | 'deleted', skipped: boolean, askingPassword: boolean}} PackagingState
 */

/**
 * What the finished step hears of the packaging.
 * @typedef {{archivePath: string | null, skipped: boolean, plainDeleted: boolean, checkOk: boolean,
 *   keptReportPath?: string | null}} Made
 */

const selectPackaging = selectFields('locale', 'sourceProvider', 'sourceAccount', 'jobOptions');

/**
 * @param {{kind: 'zip' | 'encrypted', outputDir: string, onMade: (made: Made) => void}} job
 */
export function usePackaging({ kind, outputDir, onMade }) {
  const state = useWizard(selectPackaging);
  const bridge = useBridge();
  const store = useWizardStore();
  const { setPlainResult } = useLeaveGuard();
  const locale = state.locale;
  const secret = useRef(/** @type {{password: string, strength: string} | null} */ (null));
  const [pack, setPack] = useState(
    /** @type {PackagingState} */ ({
      kind,
      archivePath: null,
      busy: null,
      failure: null,
      conflict: null,
      code: null,
      notWritten: null,
      check: { state: 'idle' },
      plain: 'kept',
      skipped: false,
      askingPassword: kind === 'encrypted',
    }),
  );
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
      secret.current = null;
    },
    [],
  );
  const patch = (/** @type {Partial<PackagingState>} */ change) => mounted.current && setPack((now) => ({ ...now, ...change }));
  const context = { providerId: state.sourceProvider, imapHost: state.sourceAccount.imapHost };

  // The unencrypted folder stays on the list of plain folders while it is there.
  useEffect(() => {
    const left = kind === 'encrypted' && !pack.skipped && pack.plain !== 'deleted';
    store.update((s) => {
      const others = (s.plainFoldersLeft ?? []).filter((folder) => folder !== outputDir);
      return { ...s, plainFoldersLeft: left ? [...others, outputDir] : others };
    });
  }, [kind, pack.skipped, pack.plain, outputDir, store]);

  // Leaving the step asks first while the archive's unencrypted folder is there.
  const checkOk = pack.check.state === 'done' && Boolean(pack.check.ok);
  useEffect(() => {
    const guarded = kind === 'encrypted' && pack.archivePath && !pack.skipped && pack.plain !== 'deleting' && pack.plain !== 'deleted';
    setPlainResult(guarded && pack.archivePath ? { folder: outputDir, archive: pack.archivePath, checkOk } : null);
  }, [kind, pack.archivePath, pack.skipped, pack.plain, checkOk, outputDir, setPlainResult]);
  useEffect(() => () => setPlainResult(null), [setPlainResult]);

  const createZip = async (/** @type {string} */ path, overwrite = false, attempt = 0) => {
    patch({ busy: 'zip', failure: null, conflict: null });
    try {
      await bridge.invoke('create_zip_archive', { sourceDir: outputDir, outputPath: path, overwrite });
      patch({ busy: null, archivePath: path });
      onMade({ archivePath: path, skipped: false, plainDeleted: false, checkOk: true });
    } catch (failure) {
      if (String(failure).includes('EXISTS')) patch({ busy: null, conflict: { path, attempt } });
      else patch({ busy: null, failure: errorText(failure, locale, context) });
    }
  };

  const checkVault = async (/** @type {string} */ path, /** @type {boolean} */ recoveryWritten) => {
    patch({ check: { state: 'running' } });
    try {
      const answer = await bridge.invoke('check_encrypted_archive', {
        vaultPath: path,
        sourceDir: outputDir,
        password: secret.current?.password ?? '',
      });
      const result = typeof answer === 'string' ? JSON.parse(answer) : answer;
      patch({ check: { state: 'done', files: result.files, matched: result.matched, ok: Boolean(result.ok) } });
      onMade({ archivePath: path, skipped: false, plainDeleted: false, checkOk: Boolean(result.ok) });
    } catch (failure) {
      patch({ check: { state: 'error', message: errorText(failure, locale, context) } });
      onMade({ archivePath: path, skipped: false, plainDeleted: false, checkOk: false });
    }
    if (recoveryWritten) secret.current = null;
  };

  const createVault = async (
    /** @type {string} */ path,
    overwrite = false,
    attempt = 0,
    recovery = Boolean(state.jobOptions.recoveryCode),
  ) => {
    const held = secret.current;
    if (!held) return;
    patch({ busy: 'vault', failure: null, conflict: null, notWritten: null });
    try {
      const answer = await bridge.invoke('create_encrypted_archive', {
        sourceDir: outputDir,
        outputPath: path,
        password: held.password,
        sourceEmail: state.sourceAccount.email,
        folders: state.jobOptions.includeFolders ?? [],
        strength: held.strength,
        overwrite,
        recovery,
      });
      patch({ busy: null, archivePath: path, code: answer?.recoveryCode ?? null });
      store.update((s) => ({ ...s, recoveryUnsecured: Boolean(answer?.recoveryCode) }));
      await checkVault(path, true);
    } catch (failure) {
      const reason = recoveryNotWritten(String(failure));
      if (reason !== null) {
        // The archive exists without its recovery file: the password stays for the retry.
        patch({ busy: null, archivePath: path, code: null, notWritten: reason });
        await checkVault(path, false);
      } else if (String(failure).includes('EXISTS')) {
        patch({ busy: null, conflict: { path, attempt } });
      } else {
        secret.current = null;
        patch({ busy: null, failure: errorText(failure, locale, context) });
      }
    }
  };

  const make = (/** @type {string} */ path, overwrite = false, attempt = 0) =>
    kind === 'zip' ? createZip(path, overwrite, attempt) : createVault(path, overwrite, attempt);
  /** @param {boolean} overwrite "Replace", else "Keep both" (a dated name) */
  const resolveConflict = (overwrite) => {
    if (!pack.conflict) return;
    const { path, attempt } = pack.conflict;
    if (overwrite) make(path, true, attempt);
    else make(keepBothPath(outputDir, kind === 'zip' ? 'zip' : 'qbvault', attempt), false, attempt + 1);
  };
  const cancelConflict = () => {
    secret.current = null;
    patch({ conflict: null, failure: lookupText('finished.archiveNotCreated', locale) });
  };
  const retryRecovery = () => pack.archivePath && createVault(pack.archivePath, true, 0, true);
  const encryptLater = () => {
    patch({ skipped: false, askingPassword: true });
    onMade({ archivePath: null, skipped: false, plainDeleted: false, checkOk: false });
  };

  useEffect(() => {
    if (kind === 'zip') createZip(`${outputDir}.zip`);
  }, []);

  /** The password from the dialog is held from here on, until the archive is checked with its recovery file. */
  const encrypt = (/** @type {string} */ password, /** @type {string} */ strength) => {
    secret.current = { password, strength };
    patch({ askingPassword: false });
    createVault(`${outputDir}.qbvault`);
  };
  const skip = () => {
    secret.current = null;
    patch({ skipped: true, askingPassword: false, failure: null, conflict: null });
    onMade({ archivePath: null, skipped: true, plainDeleted: false, checkOk: false });
  };
  const retryAfterFailure = () => (kind === 'zip' ? createZip(`${outputDir}.zip`) : patch({ askingPassword: true, failure: null }));
  const deletePlain = async () => {
    patch({ plain: 'deleting' });
    try {
      const answer = await bridge.invoke('delete_plain_export', { sourceDir: outputDir, vaultPath: pack.archivePath });
      patch({ plain: 'deleted' });
      const keptReportPath = typeof answer?.reportPath === 'string' ? answer.reportPath : null;
      onMade({ archivePath: pack.archivePath, skipped: false, plainDeleted: true, checkOk: true, keptReportPath });
    } catch (failure) {
      patch({ plain: 'kept', failure: errorText(failure, locale, context) });
    }
  };

  return {
    pack,
    patch,
    context,
    encrypt,
    skip,
    retryAfterFailure,
    resolveConflict,
    cancelConflict,
    retryRecovery,
    encryptLater,
    deletePlain,
  };
}
