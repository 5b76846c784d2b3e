// @ts-check
// The finished step: the result as a short sequence (transfer, check,
// packaging), the verification panel, the summary, reports, the history
// entry and the way on.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText, warningText } from '../../../shared/errors/error-text.js';
import { formatCount } from '../../../shared/i18n/format.js';
import { buildCheckItems, overallOf } from '../../../shared/jobs/check-items.js';
import { expectedOutputFolder, historyEntry } from '../../../shared/jobs/job-record.js';
import { finishedPaths, finishedTitle } from '../../../shared/jobs/packaging-rules.js';
import { isSavedUnchanged } from '../../../shared/wizard/saved-job-key.js';
import { resetJob } from '../../../shared/wizard/wizard-actions.js';
import { useBridge } from '../../bridge-context.js';
import { useLeaveGuard } from '../../frame/LeaveGuard.jsx';
import { selectFields, useText, useWizard, useWizardStore } from '../../wizard-context.js';
import { FinishingPhases } from './FinishingPhases.jsx';
import { JobSummary } from './JobSummary.jsx';
import { SaveJobDialog } from './SaveJobDialog.jsx';
import { Packaging } from './Packaging.jsx';
import { useFinishingSequence } from './use-finishing-sequence.js';
import { useReportExports } from './use-report-exports.js';
import { VerificationPanel } from './VerificationPanel.jsx';

/** @typedef {{archivePath: string | null, skipped: boolean, plainDeleted: boolean, checkOk: boolean, keptReportPath?: string | null}} Made */

const selectFinished = selectFields(
  'locale',
  'jobType',
  'jobOptions',
  'jobStatus',
  'localDestination',
  'jobReport',
  'jobProgress',
  'sourceAccount',
  'destinationAccount',
);

/**
 * Records the finished job in the history once per visit of the step; test
 * runs are not recorded.
 * @param {{recordNow: boolean, dryRun: boolean, report: Record<string, any> | null, packagingSkipped: boolean}} job
 */
function useHistoryEntry({ recordNow, dryRun, report, packagingSkipped }) {
  const store = useWizardStore();
  const bridge = useBridge();
  const recorded = useRef(false);
  useEffect(() => {
    if (recorded.current || dryRun || !recordNow) return;
    recorded.current = true;
    const entry = historyEntry({ state: store.get(), report, packagingSkipped });
    bridge.invoke('db_save_history', { entryJson: JSON.stringify(entry) }).catch(() => {});
  }, [recordNow, dryRun, report, packagingSkipped, bridge, store]);
}

export function FinishedStep() {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const { leave } = useLeaveGuard();
  const state = useWizard(selectFinished);
  const savedUnchanged = useWizard(isSavedUnchanged);
  const locale = state.locale;
  const jobType = state.jobType ?? 'backup';
  const dryRun = Boolean(state.jobOptions.dryRun);
  const local = jobType !== 'migration';
  const status = state.jobStatus;
  const normal = !dryRun && status !== 'cancelled' && status !== 'failed';
  const packagingKind = local && state.localDestination.packaging !== 'none' ? state.localDestination.packaging : null;
  const [outputDir] = useState(() => expectedOutputFolder(store.get()));
  const [packAnyway, setPackAnyway] = useState(false);

  const report = state.jobReport;
  const progress = state.jobProgress;
  const errors = [...new Set([...(report?.errors ?? []), ...(progress.errors ?? [])])];
  const warnings = progress.warnings ?? [];
  const [made, setMade] = useState(/** @type {Made} */ ({ archivePath: null, skipped: false, plainDeleted: false, checkOk: false }));
  const encrypted = packagingKind === 'encrypted' && !made.skipped;
  const items = buildCheckItems({ report, progress, jobType, encryptedArchive: encrypted, archiveMade: Boolean(made.archivePath), locale });
  const { overall } = overallOf(items);
  const { phase, shownItems, packagingEnded } = useFinishingSequence({
    normal,
    itemCount: items.length,
    packaging: Boolean(packagingKind),
  });
  const packagingMade = (/** @type {Made} */ next) => {
    setMade(next);
    if (next.archivePath || next.skipped) packagingEnded();
  };
  useHistoryEntry({
    recordNow: normal ? phase === 'done' : status === 'cancelled' || status === 'failed',
    dryRun,
    report,
    packagingSkipped: made.skipped,
  });
  const { exportReport, exportDebugLog, failure, setFailure } = useReportExports({ jobType, report, locale });
  const paths = finishedPaths({
    outputDir,
    archivePath: made.archivePath,
    plainDeleted: made.plainDeleted,
    keptReportPath: made.keptReportPath ?? null,
    reportPath: String(progress.verification?.reportPath ?? ''),
  });

  const toOptions = () => store.update((s) => ({ ...s, jobStatus: 'idle', currentStep: 'options' }));
  const runAgain = () => store.update((s) => ({ ...s, jobStatus: 'idle', currentStep: 'running' }));
  const openFolder = () =>
    bridge
      .invoke('open_folder', { path: made.plainDeleted ? state.localDestination.folderPath : outputDir })
      .catch((error) => setFailure(errorText(error, locale)));
  const openExplorer = () => {
    const request =
      encrypted && made.archivePath && made.plainDeleted
        ? { kind: 'archive', path: made.archivePath }
        : { kind: 'folder', path: outputDir };
    bridge
      .invoke('open_explorer_window', { title: t('welcome.explorerTitle'), request })
      .catch(() => setFailure(t('explorer.err.windowFailed')));
  };
  const [saving, setSaving] = useState(/** @type {'save' | 'saveThenNew' | 'ask' | null} */ (null));
  const newJob = () =>
    leave(() => {
      if (isSavedUnchanged(store.get())) store.update(resetJob);
      else setSaving('ask');
    });

  const title = !normal
    ? {
        key:
          dryRun && status !== 'cancelled' && status !== 'failed'
            ? 'finished.dryRunComplete'
            : status === 'cancelled'
              ? 'finished.jobCancelled'
              : 'finished.jobFailed',
        tone: status === 'failed' ? 'error' : 'warning',
      }
    : phase === 'done'
      ? finishedTitle({
          errors: errors.length,
          itemsFail: overall === 'failed',
          itemsWarn: overall === 'warnings',
          encryptionSkipped: packagingKind === 'encrypted' && made.skipped,
          zipSkipped: packagingKind === 'zip' && made.skipped,
          plainRemains: encrypted && Boolean(made.archivePath) && !made.plainDeleted,
        })
      : { key: `finished.finishingTransfer.${jobType}`, tone: 'ok' };
  const syncDetail = `${formatCount(progress.processedMessages ?? 0, locale)} ${t('finished.messagesIn')} ${formatCount(report?.foldersProcessed ?? 0, locale)} ${t('finished.folders')} — ${state.sourceAccount.email} → ${local ? outputDir : state.destinationAccount.email}`;
  const askBeforePacking = phase === 'package' && errors.length > 0 && !packAnyway && !made.skipped;

  return (
    <section class="screen finished-step" data-phase={phase} data-status={status}>
      <h1 class={`tone-${title.tone}`} data-field="finished-title">
        {t(title.key)}
      </h1>
      {normal && (
        <FinishingPhases
          phase={phase}
          shownItems={shownItems}
          items={items}
          packagingKind={packagingKind}
          jobType={jobType}
          syncDetail={syncDetail}
          archiveMade={Boolean(made.archivePath)}
        />
      )}

      {askBeforePacking && (
        <div class="notice notice-warning" data-notice="pack-after-errors">
          <p>{t(`finished.packAfterErrors.${packagingKind}`)}</p>
          <div class="button-row">
            <button type="button" data-action="pack-skip" onClick={() => packagingMade({ ...made, skipped: true })}>
              {t(packagingKind === 'zip' ? 'finished.continueWithoutZip' : 'finished.continueWithout')}
            </button>
            <button type="button" class="primary" data-action="pack-anyway" onClick={() => setPackAnyway(true)}>
              {t('finished.packAnyway')}
            </button>
          </div>
        </div>
      )}
      {packagingKind &&
        (phase === 'package' || phase === 'done') &&
        !askBeforePacking &&
        !(made.skipped && !made.archivePath && errors.length > 0 && !packAnyway) && (
          <Packaging kind={packagingKind} outputDir={outputDir} onMade={packagingMade} />
        )}

      {!normal && dryRun && status !== 'cancelled' && status !== 'failed' && (
        <div class="notice notice-info" data-notice="dry-run">
          <p>{t('finished.dryRunBanner')}</p>
          <p class="hint">{t('finished.dryRunNext')}</p>
        </div>
      )}
      {status === 'cancelled' && <p class="hint">{t('finished.cancelledDesc')}</p>}

      {(phase === 'done' || !normal) && (
        <>
          {normal && (
            <VerificationPanel
              verification={progress.verification}
              folder={paths.folder}
              reportPath={paths.reportPath}
              onRefetch={runAgain}
            />
          )}
          <JobSummary report={report} savedTo={paths.savedTo} />
          {errors.length > 0 && (
            <section class="card errors">
              <h2>{t('finished.errors')}</h2>
              <ul data-list="errors">
                {errors.map((line, index) => (
                  <li key={index}>{warningText(line, locale)}</li>
                ))}
              </ul>
            </section>
          )}
          {warnings.length > 0 && (
            <section class="card warnings">
              <h2>{t('finished.warnings')}</h2>
              <ul data-list="warnings">
                {warnings.map((line, index) => (
                  <li key={index}>{warningText(line, locale)}</li>
                ))}
              </ul>
            </section>
          )}
          <details class="card report-menu">
            <summary>{t('finished.exportReport')}</summary>
            <div class="button-row">
              {report && (
                <>
                  <button type="button" data-action="report-html" onClick={() => exportReport('html')}>
                    {t('finished.htmlReport')}
                  </button>
                  <button type="button" data-action="report-json" onClick={() => exportReport('json')}>
                    {t('finished.jsonData')}
                  </button>
                </>
              )}
              <button type="button" data-action="debug-log" onClick={exportDebugLog}>
                {t('finished.diagnosticLog')}
              </button>
            </div>
          </details>
          {failure && (
            <p class="notice notice-error" role="alert">
              {failure}
            </p>
          )}
          <div class="step-buttons finished-buttons">
            {(errors.length > 0 || dryRun || !normal) && (
              <button type="button" data-action="options" onClick={toOptions}>
                {t('finished.options')}
              </button>
            )}
            {!normal && !dryRun && (
              <button type="button" data-action="restart" onClick={runAgain}>
                {t('finished.restart')}
              </button>
            )}
            {dryRun && status === 'completed' && (
              <button
                type="button"
                class="primary"
                data-action="start-transfer"
                onClick={() =>
                  store.update((s) => ({ ...s, jobOptions: { ...s.jobOptions, dryRun: false }, jobStatus: 'idle', currentStep: 'running' }))
                }
              >
                {t(`finished.startTransfer.${jobType}`)}
              </button>
            )}
            {local && (
              <button type="button" data-action="open-folder" onClick={openFolder}>
                {t('finished.openFolder')}
              </button>
            )}
            {local && !dryRun && (
              <button type="button" data-action="open-explorer" onClick={openExplorer}>
                {t('finished.openExplorer')}
              </button>
            )}
            <button type="button" data-action="save-job" disabled={savedUnchanged} onClick={() => setSaving('save')}>
              {t(savedUnchanged ? 'finished.saved' : 'finished.saveJob')}
            </button>
            <button type="button" class="primary" data-action="new-job" onClick={newJob}>
              {t('finished.newJob')}
            </button>
          </div>
          {saving === 'ask' && (
            <div class="dialog-backdrop">
              <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="save-question" data-dialog="save-question">
                <h2 id="save-question">{t('finished.saveJobQuestion')}</h2>
                <p>{t('finished.saveJobPrompt')}</p>
                <div class="dialog-buttons">
                  <button type="button" data-action="dont-save" onClick={() => store.update(resetJob)}>
                    {t('finished.dontSave')}
                  </button>
                  <button type="button" class="primary" data-action="save-then-new" onClick={() => setSaving('saveThenNew')}>
                    {t('finished.save')}
                  </button>
                </div>
              </div>
            </div>
          )}
          {(saving === 'save' || saving === 'saveThenNew') && (
            <SaveJobDialog
              onClose={(saved) => {
                const then = saving;
                setSaving(null);
                if (saved && then === 'saveThenNew') store.update(resetJob);
              }}
            />
          )}
        </>
      )}
    </section>
  );
}
