// @ts-check
// The packaging of a finished local job: a ZIP file, or an encrypted archive
// with its password, recovery code, check and the removal of the plain folder.
// The password lives in this component's memory only, from the dialog until
// the archive was made and checked with its recovery file, or until cancel,
// skip or a failure.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../../shared/errors/error-text.js';
import { keepBothPath, lastComponent, passwordCheck, recoveryNotWritten } from '../../../shared/jobs/packaging-rules.js';
import { useBridge } from '../../bridge-context.js';
import { useLeaveGuard } from '../../frame/LeaveGuard.jsx';
import { selectFields, useText, useWizard, useWizardStore } from '../../wizard-context.js';
import { RecoveryCard } from './RecoveryCard.jsx';

/** Jobs that moved more than this many bytes get the large-archive hint. */
const LARGE_ARCHIVE_BYTES = 2_000_000_000;

/**
 * @typedef {{kind: 'zip' | 'encrypted', archivePath: string | null, busy: string | null, failure: string | null,
 *   conflict: {path: string, attempt: number} | null, code: string | null, notWritten: string | null,
 *   check: {state: 'idle' | 'running' | 'done' | 'error', files?: number, matched?: number, ok?: boolean, message?: string},
 *   plain: 'kept' | 'confirm' | 'deleting' | 'deleted', skipped: boolean, askingPassword: boolean}} PackagingState
 */

const selectPackaging = selectFields('locale', 'sourceProvider', 'sourceAccount', 'jobOptions', 'jobProgress');

/**
 * @param {{kind: 'zip' | 'encrypted', outputDir: string,
 *   onMade: (made: {archivePath: string | null, skipped: boolean, plainDeleted: boolean, checkOk: boolean,
 *     keptReportPath?: string | null}) => void}} props
 */
export function Packaging({ kind, outputDir, onMade }) {
  const state = useWizard(selectPackaging);
  const t = useText();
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
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [shown, setShown] = useState(false);
  const [strength, setStrength] = useState('standard');
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
      secret.current = null;
    },
    [],
  );
  const patch = (/** @type {Partial<PackagingState>} */ change) => mounted.current && setPack((now) => ({ ...now, ...change }));
  const extension = kind === 'zip' ? 'zip' : 'qbvault';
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

  useEffect(() => {
    if (kind === 'zip') createZip(`${outputDir}.zip`);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const encrypt = () => {
    secret.current = { password, strength };
    setPassword('');
    setConfirmation('');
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

  const entered = passwordCheck(password, confirmation);
  const unmatched = pack.check.state === 'done' ? (pack.check.files ?? 0) - (pack.check.matched ?? 0) : 0;

  if (pack.skipped) {
    return (
      <section class="card packaging notice notice-warning" data-packaging="skipped">
        <h2>{t(kind === 'zip' ? 'finished.zipSkippedTitle' : 'finished.notEncryptedTitle')}</h2>
        <p>{t(kind === 'zip' ? 'finished.zipSkippedText' : 'finished.notEncryptedText')}</p>
        <p class="path">{outputDir}</p>
        {kind === 'encrypted' && (
          <button
            type="button"
            data-action="encrypt-later"
            onClick={() => {
              patch({ skipped: false, askingPassword: true });
              onMade({ archivePath: null, skipped: false, plainDeleted: false, checkOk: false });
            }}
          >
            {t('finished.encryptLater')}
          </button>
        )}
      </section>
    );
  }

  return (
    <section class="card packaging" data-packaging={kind}>
      {pack.askingPassword && (
        <div class="password-dialog" data-dialog="archive-password">
          <h2>{t('finished.setPassword')}</h2>
          <p class="hint">{t('finished.passwordDesc')}</p>
          {(state.jobProgress.transferredBytes ?? 0) > LARGE_ARCHIVE_BYTES && <p class="hint">{t('finished.largeArchiveHint')}</p>}
          <label>
            {t('finished.password')}
            <input
              type={shown ? 'text' : 'password'}
              data-field="archive-password"
              autocomplete="new-password"
              value={password}
              onInput={(event) => setPassword(event.currentTarget.value)}
            />
          </label>
          <label>
            {t('finished.confirmPassword')}
            <input
              type={shown ? 'text' : 'password'}
              data-field="archive-password-confirm"
              autocomplete="new-password"
              value={confirmation}
              onInput={(event) => setConfirmation(event.currentTarget.value)}
            />
          </label>
          <label class="switch-row">
            <input type="checkbox" checked={shown} onChange={(event) => setShown(event.currentTarget.checked)} />
            {t('a11y.showPassword')}
          </label>
          {entered.hint && (
            <p class={entered.ok ? 'hint ok' : 'hint'} data-field="password-hint">
              {t(entered.hint)}
            </p>
          )}
          <fieldset class="strength">
            <legend>{t('finished.encryptionStrength')}</legend>
            {[
              ['standard', 'Standard', 'finished.kdfStandardDesc'],
              ['strong', t('finished.kdfStrongLabel'), 'finished.kdfStrongDesc'],
              ['maximum', t('finished.kdfMaxLabel'), 'finished.kdfMaxDesc'],
            ].map(([value, label, description]) => (
              <label key={value} class="radio-row">
                <input
                  type="radio"
                  name="strength"
                  value={value}
                  data-strength={value}
                  checked={strength === value}
                  onChange={() => setStrength(value)}
                />
                <span>
                  <strong>{label}</strong> <span class="hint">{t(description)}</span>
                </span>
              </label>
            ))}
          </fieldset>
          <div class="button-row">
            <button type="button" data-action="skip-encryption" onClick={skip}>
              {t('finished.continueWithout')}
            </button>
            <button type="button" class="primary" data-action="encrypt" disabled={!entered.ok} onClick={encrypt}>
              {t('finished.encrypt')}
            </button>
          </div>
        </div>
      )}
      {pack.busy && (
        <p class="hint" role="status" data-field="packaging-busy">
          {t(pack.busy === 'zip' ? 'finished.creatingZipShort' : 'finished.encryptingArchive')}
        </p>
      )}
      {pack.conflict && (
        <div class="dialog-inline" data-dialog="exists">
          <h3>{t('finished.existsTitle')}</h3>
          <p>{t('finished.existsText', { name: lastComponent(pack.conflict.path) })}</p>
          <div class="button-row">
            <button
              type="button"
              data-action="replace-file"
              onClick={() => make(/** @type {any} */ (pack.conflict).path, true, pack.conflict?.attempt ?? 0)}
            >
              {t('finished.replaceFile')}
            </button>
            <button
              type="button"
              class="primary"
              data-action="keep-both"
              onClick={() => {
                const attempt = pack.conflict?.attempt ?? 0;
                make(keepBothPath(outputDir, extension, attempt), false, attempt + 1);
              }}
            >
              {t('finished.keepBoth')}
            </button>
            <button
              type="button"
              data-action="cancel-archive"
              onClick={() => {
                secret.current = null;
                patch({ conflict: null, failure: t('finished.archiveNotCreated') });
              }}
            >
              {t('finished.cancel')}
            </button>
          </div>
        </div>
      )}
      {pack.failure && !pack.conflict && (
        <div class="notice notice-error" data-notice="packaging-failed">
          <p>{pack.failure}</p>
          <div class="button-row">
            <button type="button" data-action="packaging-retry" onClick={retryAfterFailure}>
              {t('finished.retry')}
            </button>
            <button type="button" data-action="packaging-skip" onClick={skip}>
              {t(kind === 'zip' ? 'finished.continueWithoutZip' : 'finished.continueWithout')}
            </button>
          </div>
        </div>
      )}
      {pack.archivePath && (
        <dl class="facts" data-field="archive-paths">
          <div>
            <dt>{t('finished.pathArchive')}</dt>
            <dd data-field="archive-path">{pack.archivePath}</dd>
          </div>
          {kind === 'encrypted' && pack.plain !== 'deleted' && (
            <div>
              <dt>{t('finished.pathPlainFolder')}</dt>
              <dd>{outputDir}</dd>
            </div>
          )}
          {pack.code && (
            <div>
              <dt>{t('finished.pathRecoveryFile')}</dt>
              <dd>{`${pack.archivePath}.recovery`}</dd>
            </div>
          )}
        </dl>
      )}
      {pack.code && pack.archivePath && <RecoveryCard code={pack.code} archivePath={pack.archivePath} />}
      {pack.notWritten !== null && (
        <div class="notice notice-warning" data-notice="recovery-not-written">
          <h3>{t('recovery.notWritten')}</h3>
          <p>{t('recovery.notWrittenText')}</p>
          <p class="hint">{errorText(pack.notWritten, locale, context)}</p>
          <button
            type="button"
            data-action="recovery-retry"
            disabled={pack.busy !== null}
            onClick={() => pack.archivePath && createVault(pack.archivePath, true, 0, true)}
          >
            {pack.busy ? t('recovery.retrying') : t('recovery.retry')}
          </button>
        </div>
      )}
      {kind === 'encrypted' && pack.archivePath && !pack.code && pack.notWritten === null && state.jobOptions.recoveryCode && (
        <p class="hint">{t('recovery.notCreated')}</p>
      )}
      {pack.check.state === 'running' && (
        <p class="hint" role="status">
          {t('finished.checkingVault')}
        </p>
      )}
      {pack.check.state === 'done' && (
        <p class={pack.check.ok ? 'notice notice-success' : 'notice notice-error'} data-field="vault-check" data-ok={String(pack.check.ok)}>
          {pack.check.ok ? t('finished.vaultCheckOk', { n: pack.check.files ?? 0 }) : t('finished.vaultCheckFailed', { n: unmatched })}
          {pack.plain === 'deleted' && ` ${t('finished.plainFolderDeleted')}`}
        </p>
      )}
      {pack.check.state === 'error' && (
        <p class="notice notice-error" data-field="vault-check">{`${t('finished.vaultCheckError')} ${pack.check.message}`}</p>
      )}
      {kind === 'encrypted' && pack.check.state === 'done' && pack.check.ok && pack.plain !== 'deleted' && (
        <div class="notice notice-warning" data-notice="plain-folder">
          <h3>{t('finished.plainNoticeTitle')}</h3>
          <p>{t('finished.plainFolderKept')}</p>
          <p class="path">{outputDir}</p>
          <p>{t('finished.plainFolderDeleteOffer')}</p>
          {pack.plain === 'confirm' ? (
            <div class="dialog-inline" data-dialog="delete-plain">
              <p>
                {t('finished.deletePlainConfirm', { folder: lastComponent(outputDir), archive: lastComponent(pack.archivePath ?? '') })}
              </p>
              <div class="button-row">
                <button type="button" onClick={() => patch({ plain: 'kept' })}>
                  {t('finished.cancel')}
                </button>
                <button type="button" class="danger" data-action="delete-plain-confirm" onClick={deletePlain}>
                  {t('finished.deletePlainConfirmBtn')}
                </button>
              </div>
            </div>
          ) : (
            <button
              type="button"
              data-action="delete-plain"
              disabled={pack.plain === 'deleting'}
              onClick={() => patch({ plain: 'confirm' })}
            >
              {t('finished.deletePlainFolder')}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
