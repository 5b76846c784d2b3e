// @ts-check
// The packaging of a finished local job as the user sees it: the password
// dialog, progress, conflicts and failures, the archive's paths, its recovery
// code and check, and the offer to delete the plain folder.
import { errorText } from '../../../shared/errors/error-text.js';
import { lastComponent } from '../../../shared/jobs/packaging-rules.js';
import { selectFields, useText, useWizard } from '../../wizard-context.js';
import { ArchivePasswordDialog } from './ArchivePasswordDialog.jsx';
import { RecoveryCard } from './RecoveryCard.jsx';
import { usePackaging } from './use-packaging.js';

/** Jobs that moved more than this many bytes get the large-archive hint. */
const LARGE_ARCHIVE_BYTES = 2_000_000_000;

const selectView = selectFields('locale', 'jobOptions', 'jobProgress');

/**
 * @param {{kind: 'zip' | 'encrypted', outputDir: string, onMade: (made: import('./use-packaging.js').Made) => void}} props
 */
export function Packaging({ kind, outputDir, onMade }) {
  const t = useText();
  const state = useWizard(selectView);
  const {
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
  } = usePackaging({ kind, outputDir, onMade });
  const locale = state.locale;
  const unmatched = pack.check.state === 'done' ? (pack.check.files ?? 0) - (pack.check.matched ?? 0) : 0;

  if (pack.skipped) {
    return (
      <section class="card packaging notice notice-warning" data-packaging="skipped">
        <h2>{t(kind === 'zip' ? 'finished.zipSkippedTitle' : 'finished.notEncryptedTitle')}</h2>
        <p>{t(kind === 'zip' ? 'finished.zipSkippedText' : 'finished.notEncryptedText')}</p>
        <p class="path">{outputDir}</p>
        {kind === 'encrypted' && (
          <button type="button" data-action="encrypt-later" onClick={encryptLater}>
            {t('finished.encryptLater')}
          </button>
        )}
      </section>
    );
  }

  return (
    <section class="card packaging" data-packaging={kind}>
      {pack.askingPassword && (
        <ArchivePasswordDialog large={(state.jobProgress.transferredBytes ?? 0) > LARGE_ARCHIVE_BYTES} onEncrypt={encrypt} onSkip={skip} />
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
            <button type="button" data-action="replace-file" onClick={() => resolveConflict(true)}>
              {t('finished.replaceFile')}
            </button>
            <button type="button" class="primary" data-action="keep-both" onClick={() => resolveConflict(false)}>
              {t('finished.keepBoth')}
            </button>
            <button type="button" data-action="cancel-archive" onClick={cancelConflict}>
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
          <button type="button" data-action="recovery-retry" disabled={pack.busy !== null} onClick={retryRecovery}>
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
