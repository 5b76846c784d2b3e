// @ts-check
// The running step: the job's progress twice a second, its folders, and the
// stop, cancel and failure panels.
import { useState } from 'preact/hooks';
import { errorText, warningText } from '../../../shared/errors/error-text.js';
import { formatCount, formatDuration, formatSize } from '../../../shared/i18n/format.js';
import { formatTimeLeft } from '../../../shared/i18n/time-texts.js';
import { currentStatus, folderNow, foldersOfLog, percentOf, secondsLeft, shownTotal } from '../../../shared/jobs/run-rules.js';
import { useBridge } from '../../bridge-context.js';
import { selectFields, useText, useWizard, useWizardStore } from '../../wizard-context.js';
import { expectedOutputFolder } from '../../../shared/jobs/job-record.js';
import { useJobRun } from './use-job-run.js';

/** @typedef {import('../../../shared/wizard/records.js').WizardState} WizardState */

const selectRunning = selectFields(
  'locale',
  'jobType',
  'jobOptions',
  'jobProgress',
  'jobStatus',
  'preflightResult',
  'runInfo',
  'sourceAccount',
  'sourceProvider',
  'destinationAccount',
  'localDestination',
);

/** How long after "Resume" the job starts again, in milliseconds. */
const RESUME_DELAY_MS = 100;

export function RunningStep() {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const state = useWizard(selectRunning);
  const [copied, setCopied] = useState(/** @type {boolean | null} */ (null));
  const [showFolders, setShowFolders] = useState(false);
  const { stalled, stopFailed, stop, again, keepWaiting } = useJobRun();

  const locale = state.locale;
  const progress = state.jobProgress;
  const status = state.jobStatus;
  const jobType = state.jobType ?? 'backup';
  const dryRun = Boolean(state.jobOptions.dryRun);
  const local = jobType !== 'migration';
  const total = shownTotal({
    expected: state.runInfo?.expected ?? 0,
    answered: progress.totalMessages ?? 0,
    dryRun,
    finished: Boolean(progress.finished),
  });
  const done = progress.processedMessages ?? 0;
  const percent = percentOf(done, total);
  const left = secondsLeft({ done, total, elapsedSeconds: progress.elapsedSeconds ?? 0 });
  const word = currentStatus(progress.currentFolder ?? '');
  const now = folderNow(progress);
  const folders = foldersOfLog(progress.logLines ?? []);
  const to = local ? expectedOutputFolder(state) : state.destinationAccount.email;

  const typeTitle = dryRun
    ? t('running.title.dryRun')
    : state.preflightResult?.isIncremental
      ? t('running.runningUpdate')
      : t(`running.title.${jobType}`);
  const title =
    {
      running: `${typeTitle} …`,
      idle: `${typeTitle} …`,
      stopping: t('running.stopping'),
      cancelled: `${t(`jobType.${jobType}`)} — ${t('running.cancelled')}`,
      failed: `${t(`jobType.${jobType}`)} — ${t('running.failed')}`,
      completed: `${t(`jobType.${jobType}`)} — ${t('running.complete')}`,
    }[status] ?? typeTitle;

  const toOptions = () => store.update((s) => ({ ...s, jobStatus: 'idle', currentStep: 'options' }));
  const copyDiagnostics = async () => {
    const lines = await bridge.invoke('get_debug_log').catch(() => store.get().jobProgress.logLines ?? []);
    try {
      await bridge.plugin('clipboard|write_text', { text: (Array.isArray(lines) ? lines : []).join('\n') });
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  const busy = status === 'running' || status === 'stopping' || status === 'idle';
  return (
    <section class="screen running-step" data-status={status}>
      <h1>{title}</h1>
      <p class="subtitle">{t('running.fromTo', { from: state.sourceAccount.email, to })}</p>
      {dryRun && <p class="badge">{t('running.dryRunBadge')}</p>}

      <div class="card run-progress">
        {total > 0 && done > 0 ? (
          <>
            <p class="run-figure" data-field="percent">
              {`${percent} % — ${t('running.ofMessages', { done: formatCount(done, locale), total: formatCount(total, locale) })}`}
            </p>
            <div class="bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
              <span style={{ width: `${percent}%` }} />
            </div>
          </>
        ) : done > 0 ? (
          <>
            <p class="run-figure" data-field="percent">{`${formatCount(done, locale)} ${t('running.messages')}`}</p>
            <div class="bar" role="progressbar">
              <span style={{ width: '100%' }} />
            </div>
          </>
        ) : busy ? (
          <div class="run-status" data-word={word.kind}>
            {word.kind === 'parsing' ? (
              <>
                <p class="run-figure">
                  {`${t('running.parsingHeaders')} [${word.folder}]`}
                  {word.count && word.count > 0 ? ` — ${formatCount(word.count, locale)} ${t('running.existingMessages')}` : ' …'}
                </p>
                <p class="hint">{t('running.parsingHeadersDetail')}</p>
                <p class="hint">{t('running.parsingHeadersHint')}</p>
              </>
            ) : (
              <>
                <p class="run-figure">
                  {t(
                    word.kind === 'preparing'
                      ? 'running.preparing'
                      : word.kind === 'connecting'
                        ? 'running.connected'
                        : 'running.connecting',
                  )}
                </p>
                <p class="hint">{t(word.kind === 'preparing' ? 'running.preparingDetail' : 'running.connectingDetail')}</p>
              </>
            )}
            <div class="bar indeterminate" role="progressbar">
              <span />
            </div>
          </div>
        ) : null}
        <dl class="run-facts">
          {!dryRun && (
            <div>
              <dt>{t('running.transferredLabel')}</dt>
              <dd data-field="transferred">{formatSize(progress.transferredBytes ?? 0, locale)}</dd>
            </div>
          )}
          <div>
            <dt>{t('running.runningFor')}</dt>
            <dd>{formatDuration(progress.elapsedSeconds ?? 0, locale)}</dd>
          </div>
          {left !== null && busy && (
            <div>
              <dt />
              <dd>{formatTimeLeft(left, locale)}</dd>
            </div>
          )}
        </dl>
        {busy && done > 0 && now && (
          <p class="run-now" data-field="current-folder">
            {`${t('running.now')}: ${now.name}`}
            {now.count > 0 && ` (${t('running.folderOf', { i: now.index, n: now.count })})`}
          </p>
        )}
      </div>

      {folders.length > 0 && (
        <details class="card run-folders" open={showFolders} onToggle={(event) => setShowFolders(event.currentTarget.open)}>
          <summary>{`${t('running.showFolders')} (${folders.at(-1)?.index}/${folders.at(-1)?.count})`}</summary>
          <ul data-list="folders">
            {folders.map((folder, position) => {
              const working = busy && position === folders.length - 1;
              return (
                <li key={folder.name} data-folder={folder.name}>
                  <span class={working ? 'spinner' : 'tick'} aria-hidden="true">
                    {working ? '' : '✓'}
                  </span>
                  {folder.name}
                  {folder.target !== folder.name && ` → ${folder.target}`}
                </li>
              );
            })}
          </ul>
        </details>
      )}

      {(progress.warnings ?? []).length > 0 && (
        <ul class="card warnings" data-list="warnings">
          {progress.warnings.map((line, index) => (
            <li key={index}>{warningText(line, locale)}</li>
          ))}
        </ul>
      )}

      {stalled && busy && (
        <div class="notice notice-warning" data-notice="stalled" role="status">
          <p>{t('running.stalled')}</p>
          <button type="button" data-action="keep-waiting" onClick={keepWaiting}>
            {t('running.stalledRetry')}
          </button>
        </div>
      )}
      {stopFailed && (
        <p class="notice notice-error" data-notice="stop-failed" role="alert">
          {t('running.stopFailed')}
        </p>
      )}

      {(status === 'cancelled' || status === 'failed') && (
        <div class="card end-panel" data-panel={status}>
          {status === 'cancelled' ? (
            <p>
              {done > 0
                ? `${formatCount(done, locale)} ${t('running.messagesCopiedSoFar')} (${formatSize(progress.transferredBytes ?? 0, locale)})`
                : t('running.cancelledBeforeTransfer')}
            </p>
          ) : (
            <p class="failure-text" data-field="error">
              {errorText(state.runInfo?.error ?? (progress.errors ?? []).at(-1) ?? '', locale, {
                providerId: state.sourceProvider,
                imapHost: state.sourceAccount.imapHost,
              })}
            </p>
          )}
          <p class="hint">{t(`running.${status}${jobType === 'migration' ? 'Migration' : 'Backup'}Hint`)}</p>
          <div class="button-row">
            <button type="button" data-action={status === 'cancelled' ? 'change-options' : 'options'} onClick={toOptions}>
              {t(status === 'cancelled' ? 'running.changeOptions' : 'running.options')}
            </button>
            <button
              type="button"
              class="primary"
              data-action={status === 'cancelled' ? 'resume' : 'retry'}
              onClick={() => again(status === 'cancelled' ? RESUME_DELAY_MS : 0)}
            >
              {t(status === 'cancelled' ? 'running.resume' : 'running.retry')}
            </button>
            <button type="button" data-action="copy-diagnostics" onClick={copyDiagnostics}>
              {t('running.copyDiagnostics')}
            </button>
          </div>
        </div>
      )}
      {copied !== null && (
        <p class="hint" role="status">
          {t(copied ? 'running.diagnosticsCopied' : 'running.diagnosticsNotCopied')}
        </p>
      )}

      {busy && (
        <div class="step-buttons">
          <button
            type="button"
            class="danger"
            data-action="stop"
            title={t('running.cancelHint')}
            disabled={status === 'stopping'}
            onClick={stop}
          >
            {status === 'stopping' ? t('running.stopping') : t('running.cancel')}
          </button>
        </div>
      )}
    </section>
  );
}
