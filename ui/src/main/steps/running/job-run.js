// @ts-check
// Starting, polling and stopping the copy job, and the run log at its end.
// Polls are awaited one by one, so calls never overlap; `dispose` ends the
// loop on every way out of the step.
import { buildJobReport, expectedOutputFolder, runLogHeader } from '../../../shared/jobs/job-record.js';
import { POLL_MS, STALL_POLLS, finishedStatus } from '../../../shared/jobs/run-rules.js';
import { text } from '../../../shared/i18n/lookup.js';
import { emptyProgress } from '../../../shared/wizard/records.js';

/** @typedef {import('../../../shared/wizard/records.js').WizardState} WizardState */

/**
 * The messages the job is expected to copy: the selected folders' sum, or all
 * folders' when none was chosen explicitly.
 * @param {WizardState} state
 */
export function expectedTotal(state) {
  const folders = state.preflightResult?.folderDetails ?? [];
  const chosen = new Set(state.jobOptions.includeFolders ?? []);
  const counted = chosen.size > 0 ? folders.filter((folder) => chosen.has(folder.name)) : folders;
  return counted.reduce((sum, folder) => sum + (Number(folder.messages) || 0), 0);
}

/** @param {string} platform */
const platformName = (platform) => ({ macos: 'macOS', windows: 'Windows', linux: 'Linux' })[platform] ?? platform ?? 'Linux';

/**
 * @param {{store: import('../../../shared/store.js').Store<WizardState>,
 *   invoke: (command: string, args?: Record<string, unknown>) => Promise<any>,
 *   appInfo: () => Promise<{version: string, platform: string}>,
 *   onStalled: (stalled: boolean) => void}} deps
 */
export function createJobRun({ store, invoke, appInfo, onStalled }) {
  let timer = 0;
  let active = false;
  let failures = 0;

  const runLog = async (/** @type {string} */ status) => {
    const state = store.get();
    try {
      const info = await appInfo();
      await invoke('save_run_log', {
        header: runLogHeader({
          state,
          status,
          startTime: state.runInfo?.startTime ?? '',
          endTime: new Date().toISOString(),
          appVersion: info.version,
          platform: platformName(info.platform),
          outputDir: expectedOutputFolder(state),
        }),
        mode: state.jobType ?? 'job',
      });
    } catch {
      // The run log helps diagnosis; its failure never blocks the step.
    }
  };

  const finish = async () => {
    active = false;
    const state = store.get();
    const status = finishedStatus(state.jobProgress);
    store.update((s) => ({ ...s, jobStatus: status }));
    await runLog(status);
    const info = await appInfo().catch(() => ({ version: '', platform: '' }));
    store.update((s) => ({
      ...s,
      jobReport: buildJobReport({
        state: s,
        startTime: s.runInfo?.startTime ?? '',
        endTime: new Date().toISOString(),
        outputDir: expectedOutputFolder(s),
        appVersion: info.version,
      }),
      currentStep: 'finished',
    }));
  };

  // The end of a stopped job, once its task has wound down: the counts shown
  // are then the ones it saved.
  const endStopped = async () => {
    active = false;
    store.update((s) => ({
      ...s,
      jobStatus: 'cancelled',
      jobProgress: { ...s.jobProgress, logLines: [...(s.jobProgress.logLines ?? []), text('running.cancelledByUser', s.locale)] },
    }));
    await runLog('cancelled');
  };

  const poll = async () => {
    if (!active) return;
    try {
      const answer = await invoke('get_live_progress');
      if (!active) return;
      failures = 0;
      onStalled(false);
      store.update((s) => ({ ...s, jobProgress: { ...emptyProgress(), ...answer } }));
      if (answer?.finished) {
        await (store.get().jobStatus === 'stopping' ? endStopped() : finish());
        return;
      }
    } catch {
      failures += 1;
      if (failures >= STALL_POLLS) onStalled(true);
    }
    if (active) timer = window.setTimeout(poll, POLL_MS);
  };

  return {
    async start() {
      const begin = store.get();
      const expected = expectedTotal(begin);
      failures = 0;
      onStalled(false);
      store.update((s) => ({
        ...s,
        jobStatus: 'running',
        jobReport: null,
        runInfo: { startTime: new Date().toISOString(), expected, error: null },
        jobProgress: { ...emptyProgress(), totalMessages: Math.max(expected, 0), verification: null, outputDir: undefined },
      }));
      const state = store.get();
      const local = state.jobType !== 'migration';
      try {
        await invoke('start_job', {
          source: state.sourceAccount,
          destination: local ? null : state.destinationAccount,
          localDestination: local ? state.localDestination : null,
          jobType: state.jobType,
          options: state.jobOptions,
          locale: state.locale,
        });
      } catch (failure) {
        store.update((s) => ({ ...s, jobStatus: 'failed', runInfo: { ...s.runInfo, error: String(failure) } }));
        await runLog('failed');
        return;
      }
      if (local && !state.jobOptions.dryRun && state.localDestination.freshFolder) {
        store.update((s) => ({ ...s, localDestination: { ...s.localDestination, freshFolder: false } }));
      }
      active = true;
      timer = window.setTimeout(poll, POLL_MS);
    },
    /** Resumes polling of a job already running (the step was shown again). */
    resume() {
      if (active) return;
      active = true;
      timer = window.setTimeout(poll, POLL_MS);
    },
    keepWaiting() {
      failures = 0;
      onStalled(false);
    },
    /**
     * Asks the job to stop; the step shows it stopping and keeps polling until
     * its task has ended (a new job can start only then).
     * @returns {Promise<boolean>} false when the job could not be stopped
     */
    async stop() {
      store.update((s) => ({ ...s, jobStatus: 'stopping' }));
      try {
        await invoke('stop_job');
      } catch {
        store.update((s) => ({ ...s, jobStatus: 'running' }));
        return false;
      }
      clearTimeout(timer);
      active = true;
      await poll();
      return true;
    },
    dispose() {
      active = false;
      clearTimeout(timer);
    },
  };
}
