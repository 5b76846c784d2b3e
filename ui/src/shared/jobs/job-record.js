// @ts-check
// What a finished job leaves behind: the report the page builds, the history
// entry, the header of the run log and the names of saved files.
import { outputFolderPreview } from '../wizard/account-rules.js';
import { historyStatus, maskAddress } from './run-rules.js';

/** @typedef {import('../wizard/records.js').WizardState} WizardState */

/** The run log's file, as the report names it. */
const LOG_FILE = 'logs/job.log';

/** @param {number} length @returns {string} random base-36 characters */
export function randomBase36(length) {
  let out = '';
  while (out.length < length) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

/** @param {Date} date @returns {string} YYYY-MM-DD in local time */
export function dayOf(date) {
  const pad = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * The default name of a saved report: "quillbox-backup-2026-12-17-<ms36>-<rand4>.html".
 * @param {string | null} jobType @param {string} extension @param {Date} now
 */
export function reportFileName(jobType, extension, now = new Date()) {
  return `quillbox-${jobType || 'job'}-${dayOf(now)}-${now.getTime().toString(36)}-${randomBase36(4)}.${extension}`;
}

/**
 * The output folder of a local job: the progress's, else the check's, else the expected one.
 * @param {Pick<WizardState, 'jobProgress' | 'preflightResult'>} state @param {string} expected
 */
export function outputFolder(state, expected) {
  return state.jobProgress?.outputDir || state.preflightResult?.outputDir || expected;
}

/**
 * The output folder of a local job, with the expected path from the chosen
 * folder when neither the job nor the check has named one yet.
 * @param {Pick<WizardState, 'jobProgress' | 'preflightResult' | 'localDestination' | 'jobType' | 'sourceAccount'>} state
 */
export function expectedOutputFolder(state) {
  const local = state.localDestination;
  return outputFolder(state, outputFolderPreview(local.folderPath, state.jobType, state.sourceAccount, local.format) ?? '');
}

/**
 * @param {{state: WizardState, startTime: string, endTime: string, outputDir: string, appVersion: string}} input
 * @returns {Record<string, any>} the report as the report renderer reads it
 */
export function buildJobReport({ state, startTime, endTime, outputDir, appVersion }) {
  const progress = state.jobProgress;
  const move = state.jobType === 'migration';
  const selected = state.jobOptions.includeFolders ?? [];
  return {
    jobType: state.jobType,
    startTime,
    endTime,
    sourceEmail: state.sourceAccount.email,
    sourceProvider: state.sourceAccount.imapHost || state.sourceProvider,
    destinationEmail: move ? state.destinationAccount.email : '',
    destinationProvider: move ? state.destinationAccount.imapHost || state.destinationProvider : outputDir,
    estimatedSizeBytes: progress.transferredBytes ?? 0,
    foldersProcessed: selected.length || state.preflightResult?.folderCount || state.preflightResult?.folders?.length || 0,
    foldersSelected: selected,
    messagesCopied: progress.processedMessages ?? 0,
    warnings: progress.warnings ?? [],
    errors: progress.errors ?? [],
    sourceMailboxUnmodified: true,
    logFilePath: LOG_FILE,
    appVersion,
    isIncremental: Boolean(state.preflightResult?.isIncremental),
    packaging: move ? 'none' : (state.localDestination.packaging ?? 'none'),
  };
}

/**
 * @param {{state: WizardState, report: Record<string, any> | null, packagingSkipped: boolean,
 *   now?: Date}} input
 */
export function historyEntry({ state, report, packagingSkipped, now = new Date() }) {
  const progress = state.jobProgress;
  const move = state.jobType === 'migration';
  const errors = report?.errors?.length ?? progress.errors?.length ?? 0;
  const packaging = packagingSkipped ? 'none' : (report?.packaging ?? 'none');
  const seconds = report ? Math.round((Date.parse(report.endTime) - Date.parse(report.startTime)) / 1000) : 0;
  return {
    id: `hist_${now.getTime()}_${randomBase36(6)}`,
    date: now.toISOString(),
    jobType: state.jobType,
    sourceEmail: report?.sourceEmail ?? state.sourceAccount.email,
    sourceProvider: report?.sourceProvider ?? (state.sourceAccount.imapHost || state.sourceProvider),
    destinationEmail: report?.destinationEmail ?? (move ? state.destinationAccount.email : ''),
    destinationProvider: report?.destinationProvider ?? (move ? state.destinationAccount.imapHost : ''),
    status: historyStatus(state.jobStatus, errors),
    messageCount: progress.processedMessages ?? 0,
    folderCount: report?.foldersProcessed ?? 0,
    transferredBytes: progress.transferredBytes ?? 0,
    durationSeconds: Number.isFinite(seconds) ? seconds : 0,
    packaging,
    isIncremental: Boolean(report?.isIncremental),
    reportJson: report ? JSON.stringify({ ...report, packaging }) : '',
  };
}

/**
 * The header lines of the run log. Addresses are masked; no password or token is named.
 * @param {{state: WizardState, status: string, startTime: string, endTime: string,
 *   appVersion: string, platform: string, outputDir: string}} input
 */
export function runLogHeader({ state, status, startTime, endTime, appVersion, platform, outputDir }) {
  const progress = state.jobProgress;
  const options = state.jobOptions;
  const source = state.sourceAccount;
  const target =
    state.jobType === 'migration'
      ? `${maskAddress(state.destinationAccount.email)} @ ${state.destinationAccount.imapHost}:${state.destinationAccount.imapPort}`
      : `${state.localDestination.format} → ${outputDir}`;
  const errors = progress.errors ?? [];
  const warnings = progress.warnings ?? [];
  return [
    'Quillbox diagnostic log',
    `App version: ${appVersion}`,
    `Platform:    ${platform}`,
    `Mode:        ${state.jobType ?? 'job'}${options.dryRun ? ' (dry run)' : ''}`,
    `Status:      ${status}`,
    `Source:      ${maskAddress(source.email)} @ ${source.imapHost}:${source.imapPort} (${source.encryption})`,
    `Target:      ${target}`,
    `Started:     ${startTime}`,
    `Ended:       ${endTime}`,
    `Messages:    ${progress.processedMessages ?? 0}   Bytes: ${progress.transferredBytes ?? 0}`,
    `Errors:      ${errors.length}   Warnings: ${warnings.length}`,
    ...errors.map((error) => `  ERROR ${error}`),
    ...warnings.map((warning) => `  WARN  ${warning}`),
  ];
}
