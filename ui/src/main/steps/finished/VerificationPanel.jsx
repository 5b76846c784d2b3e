// @ts-check
// The result of the check after the job: the headline, the folders with
// problems and their missing messages, and the report.
import { useState } from 'preact/hooks';
import { exportFailedText } from '../../../shared/errors/error-text.js';
import { countText, lookupText } from '../../../shared/i18n/lookup.js';
import { useBridge } from '../../bridge-context.js';
import { selectFields, useText, useWizard } from '../../wizard-context.js';
import { saveTextFile } from './save-text.js';

const selectVerificationFacts = selectFields('locale', 'jobType', 'localDestination', 'jobOptions', 'preflightResult', 'jobProgress');

/** Notes that still let a folder's count be shown. */
const RENUMBERED_NOTES = new Set(['uidvalidity_changed', 'uidvalidity_changed_earlier']);

/**
 * A note's text; codes the page has no text for (the export's own skip
 * reasons pass through unchanged) get the general one.
 * @param {string} code @param {string} locale
 */
export function reasonText(code, locale) {
  const key = `verify.reason.${code}`;
  const found = lookupText(key, locale);
  return found === key ? lookupText('verify.reason.not_verified', locale) : found;
}

/**
 * @param {{verification: Record<string, any> | null, folder: string | null, reportPath: string,
 *   onRefetch: () => void}} props `folder`: a local job's folder while it exists; `reportPath`: the report file
 *   where it is now
 */
export function VerificationPanel({ verification, folder, reportPath, onRefetch }) {
  const t = useText();
  const state = useWizard(selectVerificationFacts);
  const bridge = useBridge();
  const locale = state.locale;
  const [failure, setFailure] = useState(/** @type {string | null} */ (null));
  const missing = Math.max(verification?.missing ?? 0, verification?.toolMissing ?? 0);
  let headline;
  let tone;
  if (!verification || verification.status === 'unchecked') {
    headline = t('verify.unchecked');
    tone = 'warning';
  } else if (verification.status === 'complete') {
    headline = countText('verify.complete', verification.expected ?? 0, locale);
    tone = 'ok';
  } else if (missing > 0) {
    headline = countText('verify.incomplete', missing, locale);
    tone = 'error';
  } else {
    headline = countText('verify.damaged', verification.hashFailed ?? 0, locale);
    tone = 'info';
  }
  const note = verification ? verification.note : 'not_verified';
  const folders = verification?.folders ?? [];
  const troubled = folders.filter((folder) => folder.missing > 0 || folder.hashFailed > 0 || folder.unchecked);
  const fine = folders.length - troubled.length;
  const refetch = verification && verification.status !== 'complete' && (missing > 0 || verification.note || troubled.length > 0);
  const local = state.jobType !== 'migration';
  const surplus = Math.max(
    verification?.surplus ?? 0,
    folders.reduce((sum, folder) => sum + (folder.surplus ?? 0), 0),
  );

  const saveReport = async () => {
    setFailure(null);
    const path = reportPath;
    const base = path ? path.slice(path.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '') : t('verify.reportFile');
    try {
      await saveTextFile(bridge, {
        name: `${base}.txt`,
        title: t('verify.saveReport'),
        filter: t('finished.textFile'),
        allFiles: t('finished.allFiles'),
        contents: String(verification?.reportText ?? ''),
      });
    } catch (error) {
      setFailure(exportFailedText(error, locale));
    }
  };
  const showReport = () =>
    bridge.invoke('open_verification_report', { path: reportPath }).catch((error) => setFailure(exportFailedText(error, locale)));

  return (
    <section class={`card verification tone-${tone}`} data-panel="verification" data-status={verification?.status ?? 'none'}>
      <h2 data-field="verify-headline">{headline}</h2>
      {(note || verification?.noteDetail) && (
        <p class="hint" data-field="verify-note">
          {note ? reasonText(note, locale) : ''}
          {verification?.noteDetail ? ` (${verification.noteDetail})` : ''}
        </p>
      )}
      {troubled.length > 0 && (
        <ul class="verify-folders" data-list="problem-folders">
          {troubled.map((folder) => (
            <li key={folder.name} data-folder={folder.name}>
              <strong>
                {folder.destination && folder.destination !== folder.name ? `${folder.name} → ${folder.destination}` : folder.name}
              </strong>
              {folder.unchecked && !RENUMBERED_NOTES.has(folder.unchecked) ? (
                <span>{` — ${t('verify.notChecked')}: ${reasonText(folder.unchecked, locale)}`}</span>
              ) : (
                <span>{` — ${t('verify.folderCount', { present: folder.present, expected: folder.expected })}`}</span>
              )}
              {folder.surplus > 0 && <span>{` — ${countText('verify.folderSurplus', folder.surplus, locale)}`}</span>}
              {(folder.missingItems ?? []).length > 0 && (
                <ul>
                  {folder.missingItems.map((item) => (
                    <li key={item.uid}>{`${item.subject || t('verify.noSubject')}${item.date ? ` — ${item.date}` : ''}`}</li>
                  ))}
                  {folder.missing > folder.missingItems.length && (
                    <li>{t('verify.more', { n: folder.missing - folder.missingItems.length })}</li>
                  )}
                </ul>
              )}
            </li>
          ))}
        </ul>
      )}
      {fine > 0 && <p class="hint">{t('verify.allFolders', { n: fine })}</p>}
      {local && (
        <dl class="facts">
          <div>
            <dt>{t('dest.fileFormat')}</dt>
            <dd>
              {state.localDestination.format === 'mbox' ? `MBOX – ${t('dest.oneFilePerFolder')}` : `EML – ${t('dest.oneFilePerEmail')}`}
            </dd>
          </div>
          {folder && (
            <div>
              <dt>{t('preflight.localFolder')}</dt>
              <dd data-field="output-folder">{folder}</dd>
            </div>
          )}
        </dl>
      )}
      <ul class="verify-info">
        {local &&
          !state.jobOptions.dryRun &&
          state.preflightResult?.isIncremental &&
          (state.jobProgress.transferredBytes ?? 0) === 0 &&
          (state.jobProgress.processedMessages ?? 0) > 0 && <li>{t('verify.compareOnly')}</li>}
        {surplus > 0 && <li>{countText('verify.surplus', surplus, locale)}</li>}
        {(verification?.newDuringRun ?? 0) > 0 && <li>{countText('verify.infoNew', verification.newDuringRun, locale)}</li>}
        {(verification?.goneDuringRun ?? 0) > 0 && <li>{countText('verify.gone', verification.goneDuringRun, locale)}</li>}
        {(verification?.elsewhere ?? 0) > 0 && <li>{countText('verify.elsewhere', verification.elsewhere, locale)}</li>}
        {(verification?.renumbered ?? []).map((row) => (
          <li key={row.folder}>{t('verify.renumbered', { folder: row.folder, target: row.savedTo })}</li>
        ))}
        {(verification?.mboxCounted ?? 0) > 0 && <li>{countText('verify.mboxCounted', verification.mboxCounted, locale)}</li>}
        {(verification?.toolMissing ?? 0) > (verification?.missing ?? 0) && (
          <li>{countText('verify.toolMissing', verification.toolMissing, locale)}</li>
        )}
      </ul>
      {reportPath && <p class="hint" data-field="report-path">{`${t('verify.reportFile')}: ${reportPath}`}</p>}
      <div class="button-row">
        {refetch && (
          <button type="button" data-action="refetch" title={t('verify.refetchHint')} onClick={onRefetch}>
            {t('verify.refetch')}
          </button>
        )}
        {reportPath && (
          <button type="button" data-action="show-report" onClick={showReport}>
            {t('verify.showReport')}
          </button>
        )}
        {verification?.reportText && (
          <button type="button" data-action="save-report" onClick={saveReport}>
            {t('verify.saveReport')}
          </button>
        )}
      </div>
      {failure && <p class="failure-text">{failure}</p>}
    </section>
  );
}
