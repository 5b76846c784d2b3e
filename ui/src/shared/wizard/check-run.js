// @ts-check
// What the mailbox check is asked, and what its answer allows.
import { spaceNeed, runBytesOf } from './space.js';

/** @typedef {import('./records.js').WizardState} WizardState */

/**
 * The arguments of `run_preflight` for the job being set up: a move checks
 * both mailboxes, a local job the source and the folder.
 * @param {WizardState} state
 * @param {Record<string, any>} [localPatch] changes to the local destination (the resume choice)
 * @returns {Record<string, any>}
 */
export function preflightArguments(state, localPatch = {}) {
  const move = state.jobType === 'migration';
  const local = { ...state.localDestination, ...localPatch };
  return {
    source: state.sourceAccount,
    destination: move ? state.destinationAccount : null,
    localDestination: move ? null : { folderPath: local.folderPath, format: local.format, freshFolder: Boolean(local.freshFolder) },
    jobType: state.jobType,
  };
}

/**
 * The options step follows a result without blockers whose destination can
 * be reached; a source the check could not reach comes with a blocker.
 * @param {Record<string, any> | null} result
 * @returns {boolean}
 */
export function canChooseFolders(result) {
  return Boolean(result?.destinationReachable && !(result.blockers ?? []).length);
}

/**
 * @param {unknown} bytes
 * @returns {number | null} a known free-space figure, else null
 */
export function knownFreeBytes(bytes) {
  return typeof bytes === 'number' && Number.isFinite(bytes) && bytes >= 0 ? bytes : null;
}

/**
 * The space estimate for the whole mailbox, as the check step shows it.
 * @param {Record<string, any>} result
 * @param {string} packaging
 * @param {boolean} freshFolder
 * @returns {import('./space.js').SpaceNeed | null} null while the free space is unknown
 */
export function mailboxSpace(result, packaging, freshFolder) {
  const free = knownFreeBytes(result.destinationFreeBytes);
  if (free === null) return null;
  const all = Number(result.sourceMailboxEstimatedBytes) || 0;
  const run = runBytesOf(all, {
    incremental: Boolean(result.isIncremental) && !freshFolder,
    newMessages: result.newMessages,
    totalMessages: result.totalMessages,
  });
  return spaceNeed(run, packaging, free, all);
}

/**
 * @param {Record<string, any>} result
 * @returns {boolean} whether any folder's size is only estimated
 */
export function sizeIsEstimate(result) {
  return (result.folderDetails ?? []).some((/** @type {any} */ folder) => folder.sizeExact === false);
}
