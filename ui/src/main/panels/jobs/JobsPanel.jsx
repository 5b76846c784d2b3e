// @ts-check
// The jobs panel: saved jobs and the history of runs, with the history's
// report and diagnostic log.
import { useEffect, useState } from 'preact/hooks';
import { formatCount, formatDate, formatSize } from '../../../shared/i18n/format.js';
import { formatRelativeAge } from '../../../shared/i18n/time-texts.js';
import { entryOfRow, fallbackReportHtml, historyDebugLog, reportOfEntry } from '../../../shared/jobs/history-files.js';
import { dayOf } from '../../../shared/jobs/job-record.js';
import { useBridge } from '../../bridge-context.js';
import { useLeaveGuard } from '../../frame/LeaveGuard.jsx';
import { saveTextFile } from '../../steps/finished/save-text.js';
import { vaultProblemOf } from '../../../shared/errors/vault-problem.js';
import { testLoadedSource } from '../../../shared/jobs/background-test.js';
import { loadedState, readPasswords } from '../../../shared/jobs/load-saved-job.js';
import { saveJob } from '../../../shared/jobs/saved-jobs.js';
import { defaultJobName } from '../../../shared/wizard/saved-job-key.js';
import { setJobSaved } from '../../../shared/wizard/wizard-actions.js';
import { VaultProblem } from '../VaultProblem.jsx';
import { useText, useWizard, useWizardStore } from '../../wizard-context.js';

/** @typedef {import('../../../shared/wizard/records.js').WizardState} WizardState */

const selectPanelState = (/** @type {WizardState} */ state) => `${state.locale}|${state.jobStatus}|${state.recoveryUnsecured}`;

/** @param {Record<string, any>} row */
function savedJobOf(row) {
  try {
    const job = typeof row.data === 'string' ? JSON.parse(row.data) : row.data;
    return job && typeof job === 'object' ? { ...job, id: row.id ?? job.id } : null;
  } catch {
    return null;
  }
}

/** Pauses before the source step is shown, in milliseconds: through the start screen when already there. */
const RELOAD_STEP_MS = 30;
const TO_SOURCE_MS = 50;

/** @param {{onClose?: () => void}} props */
export function JobsPanel({ onClose }) {
  const t = useText();
  const bridge = useBridge();
  const store = useWizardStore();
  const { leave } = useLeaveGuard();
  const [locale, jobStatus, recoveryUnsecured] = useWizard(selectPanelState).split('|');
  const [tab, setTab] = useState(/** @type {'saved' | 'history'} */ ('saved'));
  const [saved, setSaved] = useState(/** @type {Record<string, any>[]} */ ([]));
  const [history, setHistory] = useState(/** @type {Record<string, any>[]} */ ([]));
  const [openId, setOpenId] = useState(/** @type {string | null} */ (null));
  const [asking, setAsking] = useState(/** @type {string | null} */ (null));
  const [problem, setProblem] = useState(/** @type {string | null} */ (null));
  // The current job was saved before a load, but without its passwords.
  const [unstored, setUnstored] = useState(/** @type {{jobId: string, kind: ReturnType<typeof vaultProblemOf>} | null} */ (null));
  const busy = jobStatus === 'running' || jobStatus === 'stopping';

  const loadSaved = () =>
    bridge
      .invoke('db_load_profiles')
      .then((rows) => setSaved((Array.isArray(rows) ? rows : []).map(savedJobOf).filter(Boolean)))
      .catch(() => setSaved([]));
  const loadHistory = () =>
    bridge
      .invoke('db_load_history')
      .then((rows) => setHistory((Array.isArray(rows) ? rows : []).map(entryOfRow)))
      .catch(() => setHistory([]));
  useEffect(() => {
    setProblem(null);
    if (tab === 'saved') loadSaved();
    else loadHistory();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tab]);

  const downloadReport = async (/** @type {Record<string, any>} */ entry) => {
    setProblem(null);
    let report;
    try {
      report = reportOfEntry(entry);
      if (!report) throw new Error('no report');
    } catch {
      setProblem(t('jobs.reportLoadError'));
      return;
    }
    let html;
    try {
      html = String(await bridge.invoke('export_report', { report, format: 'html', locale }));
    } catch {
      const info = await bridge.plugin('app|info').catch(() => ({ version: '' }));
      html = fallbackReportHtml(entry, report, locale, String(info?.version ?? ''));
    }
    try {
      await saveTextFile(bridge, {
        name: `quillbox-report-${dayOf(new Date(entry.date))}.html`,
        title: t('finished.saveReport'),
        filter: 'HTML Report',
        allFiles: t('finished.allFiles'),
        contents: html,
      });
    } catch {
      setProblem(t('jobs.reportLoadError'));
    }
  };
  const downloadDebugLog = async (/** @type {Record<string, any>} */ entry) => {
    setProblem(null);
    try {
      await saveTextFile(bridge, {
        name: `quillbox-debug-${dayOf(new Date(entry.date))}.log`,
        title: t('jobs.downloadDebugLog'),
        filter: t('finished.debugLog'),
        allFiles: t('finished.allFiles'),
        contents: historyDebugLog(entry, locale),
      });
    } catch {
      setProblem(t('jobs.debugLogError'));
    }
  };
  const deleteEntry = async (/** @type {string} */ id) => {
    await bridge.invoke('db_delete_history', { id }).catch(() => {});
    setAsking(null);
    loadHistory();
  };
  const clearHistory = async () => {
    await bridge.invoke('db_clear_history').catch(() => {});
    setAsking(null);
    loadHistory();
  };
  const deleteSaved = async (/** @type {Record<string, any>} */ job) => {
    await bridge.invoke('db_delete_profile', { id: job.id }).catch(() => {});
    if (job.credentialsSaved) await bridge.invoke('delete_profile_credentials', { profileId: job.id }).catch(() => {});
    setAsking(null);
    loadSaved();
  };

  const load = async (/** @type {Record<string, any>} */ job) => {
    setAsking(null);
    setUnstored(null);
    if (busy) return;
    const passwords = await readPasswords(job, bridge.invoke);
    const before = store.get().currentStep;
    store.update((s) => loadedState(s, job, passwords));
    onClose?.();
    testLoadedSource(store, bridge.invoke);
    if (before === 'source') {
      store.update((s) => ({ ...s, currentStep: 'welcome' }));
      window.setTimeout(() => store.update((s) => ({ ...s, currentStep: 'source' })), RELOAD_STEP_MS);
    } else {
      window.setTimeout(() => store.update((s) => ({ ...s, currentStep: 'source' })), TO_SOURCE_MS);
    }
  };
  const saveThenLoad = async (/** @type {Record<string, any>} */ job) => {
    setProblem(null);
    try {
      const now = store.get();
      const result = await saveJob({ state: now, name: defaultJobName(now), savePasswords: true, invoke: bridge.invoke });
      store.update((s) => setJobSaved(s, true, { id: result.profile.id, name: result.profile.name }));
      if (result.passwordError) setUnstored({ jobId: job.id, kind: vaultProblemOf(result.passwordError) });
      else load(job);
    } catch {
      setProblem(t('profile.saveFailed'));
    }
  };
  const askLoad = (/** @type {Record<string, any>} */ job) => {
    if (busy) return;
    leave(() => {
      if (store.get().sourceAccount.email) setAsking(`load:${job.id}`);
      else load(job);
    });
  };

  const when = (/** @type {string} */ iso) => {
    const date = new Date(iso);
    if (Number.isNaN(date.getTime())) return '';
    return `${formatDate(date, locale)} ${date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' })}`;
  };

  return (
    <div class="jobs-panel">
      <p class="hint">{t('jobs.subtitle')}</p>
      {busy && <p class="notice notice-info">{t('jobs.busyRunning')}</p>}
      <div class="tabs" role="tablist">
        {['saved', 'history'].map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            data-tab={name}
            aria-selected={tab === name}
            class={tab === name ? 'active' : ''}
            onClick={() => setTab(/** @type {'saved' | 'history'} */ (name))}
          >
            {t(`jobs.${name}`)}
          </button>
        ))}
      </div>
      {problem && (
        <p class="notice notice-error" role="alert">
          {problem}
        </p>
      )}
      {tab === 'saved' &&
        (saved.length === 0 ? (
          <p class="empty" data-empty="saved">
            {t('jobs.noSavedJobs')}
          </p>
        ) : (
          <ul class="job-list" data-list="saved-jobs">
            {saved.map((job) => (
              <li key={job.id} data-saved-job={job.id}>
                <div class="job-row">
                  <strong>{job.name}</strong>
                  <span class="hint">
                    {`${t(`jobType.${job.jobType}`)} · ${formatRelativeAge(Date.parse(job.updatedAt), locale)}`}
                    {job.credentialsSaved && ` · ${t('jobs.credentials')}`}
                  </span>
                </div>
                {asking === `load:${job.id}` && (
                  <div class="inline-question" data-question="load">
                    <p>
                      <strong>{t('jobs.loadJob')}</strong> {t('jobs.overwriteWarning')}
                    </p>
                    {recoveryUnsecured === 'true' && <p class="hint">{t('recovery.unsecuredNote')}</p>}
                    {unstored?.jobId === job.id ? (
                      <div class="notice notice-warning" data-notice="saved-without-passwords">
                        <p>{t(unstored.kind ? 'vault.savedWithoutPasswords' : 'vault.storeFailed')}</p>
                        {unstored.kind && <VaultProblem kind={unstored.kind} />}
                        <button type="button" data-action="load-anyway" onClick={() => load(job)}>
                          {t('jobs.loadAnyway')}
                        </button>
                      </div>
                    ) : (
                      <>
                        <button
                          type="button"
                          class="primary"
                          data-action="save-and-load"
                          title={t('jobs.saveAndLoadDesc')}
                          onClick={() => saveThenLoad(job)}
                        >
                          {t('jobs.saveAndLoad')}
                        </button>
                        <button type="button" class="danger" data-action="discard-and-load" onClick={() => load(job)}>
                          {t('jobs.discardAndLoad', { name: job.name })}
                        </button>
                      </>
                    )}
                    <button type="button" onClick={() => setAsking(null)}>
                      {t('jobs.cancel')}
                    </button>
                  </div>
                )}
                <button type="button" data-action="load-saved" disabled={busy} onClick={() => askLoad(job)}>
                  {t('jobs.load')}
                </button>
                {asking === job.id ? (
                  <div class="inline-question">
                    <p>{t(job.credentialsSaved ? 'jobs.confirmDeleteCredentials' : 'jobs.confirmDelete', { name: job.name })}</p>
                    <button type="button" class="danger" data-action="confirm-delete" onClick={() => deleteSaved(job)}>
                      {t('jobs.yesClear')}
                    </button>
                    <button type="button" onClick={() => setAsking(null)}>
                      {t('jobs.cancel')}
                    </button>
                  </div>
                ) : (
                  <button type="button" class="link" data-action="delete-saved" onClick={() => setAsking(job.id)}>
                    {t('jobs.delete')}
                  </button>
                )}
              </li>
            ))}
          </ul>
        ))}
      {tab === 'history' &&
        (history.length === 0 ? (
          <p class="empty" data-empty="history">
            {t('jobs.noHistory')}
          </p>
        ) : (
          <>
            <ul class="job-list" data-list="history">
              {history.map((entry) => (
                <li key={entry.id} data-history={entry.id} data-status={entry.status}>
                  <button
                    type="button"
                    class="job-row"
                    aria-expanded={openId === entry.id}
                    onClick={() => setOpenId(openId === entry.id ? null : entry.id)}
                  >
                    <strong data-field="history-source">{entry.sourceEmail}</strong>
                    <span class={`status status-${entry.status}`} data-field="history-status">
                      {t(`jobs.${entry.status}`)}
                    </span>
                    <span class="hint">
                      {`${t(`jobType.${entry.jobType}`)} · ${when(entry.date)} · ${formatCount(entry.messageCount ?? 0, locale)} ${t('jobs.messages')}`}
                      {entry.transferredBytes > 0 && ` · ${formatSize(entry.transferredBytes, locale)}`}
                    </span>
                  </button>
                  {openId === entry.id && (
                    <div class="job-actions">
                      {entry.reportJson && (
                        <button type="button" data-action="history-report" onClick={() => downloadReport(entry)}>
                          {t('jobs.downloadReport')}
                        </button>
                      )}
                      <button type="button" data-action="history-debug-log" onClick={() => downloadDebugLog(entry)}>
                        {t('jobs.downloadDebugLog')}
                      </button>
                      {asking === entry.id ? (
                        <span class="inline-question">
                          {t('jobs.confirmDeleteEntry')}
                          <button type="button" class="danger" data-action="confirm-delete" onClick={() => deleteEntry(entry.id)}>
                            {t('jobs.yesClear')}
                          </button>
                          <button type="button" onClick={() => setAsking(null)}>
                            {t('jobs.cancel')}
                          </button>
                        </span>
                      ) : (
                        <button type="button" class="link" data-action="delete-history" onClick={() => setAsking(entry.id)}>
                          {t('jobs.delete')}
                        </button>
                      )}
                    </div>
                  )}
                </li>
              ))}
            </ul>
            {asking === 'all' ? (
              <div class="inline-question">
                <p>{t('jobs.clearAllHistory')}</p>
                <button type="button" class="danger" data-action="confirm-clear" onClick={clearHistory}>
                  {t('jobs.yesClear')}
                </button>
                <button type="button" onClick={() => setAsking(null)}>
                  {t('jobs.cancel')}
                </button>
              </div>
            ) : (
              <button type="button" class="link" data-action="clear-history" onClick={() => setAsking('all')}>
                {t('jobs.clearHistory')}
              </button>
            )}
          </>
        ))}
    </div>
  );
}
