// @ts-check
// The key that tells whether the job on screen is the one last saved or
// loaded: what the job is (accounts) and how it runs (destination, filters).
// Passwords, tokens and the folder selection are not part of it.

/** @typedef {import('./records.js').WizardState} WizardState */

/** Steps on which a job with a type and a server counts as unsaved work. */
const UNSAVED_STEPS = ['source', 'destination', 'preflight', 'options', 'running', 'finished'];

/**
 * @param {WizardState} state
 * @returns {[unknown, unknown]}
 */
function keyParts(state) {
  const { sourceAccount: source, destinationAccount: destination, jobOptions: options } = state;
  const migration = state.jobType === 'migration';
  const local = state.localDestination;
  const what = [
    state.jobType,
    state.sourceProvider,
    source.imapHost,
    source.imapPort,
    source.username,
    source.email,
    migration ? [state.destinationProvider, destination.imapHost, destination.imapPort, destination.username, destination.email] : null,
  ];
  const how = [
    migration ? null : [local.folderPath, local.format, local.packaging],
    migration ? (options.destinationFolderPrefix ?? '') : null,
    options.dateFilterAfter ?? null,
    options.dateFilterBefore ?? null,
    options.minSizeKB ?? null,
    options.maxSizeKB ?? null,
    options.attachmentFilter ?? 'all',
  ];
  return [what, how];
}

/**
 * @param {WizardState} state
 * @returns {string}
 */
export function savedJobKeyOf(state) {
  return JSON.stringify(keyParts(state));
}

/**
 * @param {WizardState} state
 * @returns {boolean}
 */
export function hasTypeAndServer(state) {
  return Boolean(state.jobType) && Boolean(state.sourceAccount.imapHost);
}

/**
 * A job worth saving that differs from what was saved.
 * @param {WizardState} state
 * @returns {boolean}
 */
export function isUnsaved(state) {
  return hasTypeAndServer(state) && savedJobKeyOf(state) !== state.savedJobKey && UNSAVED_STEPS.includes(state.currentStep);
}

/**
 * A loaded saved job whose accounts are the same but whose settings changed.
 * @param {WizardState} state
 * @returns {boolean}
 */
export function isChangedSavedJob(state) {
  if (!state.savedProfile || !state.savedJobKey) return false;
  const current = savedJobKeyOf(state);
  if (current === state.savedJobKey) return false;
  return JSON.stringify(JSON.parse(current)[0]) === JSON.stringify(JSON.parse(state.savedJobKey)[0]);
}

/**
 * @param {WizardState} state
 * @returns {boolean}
 */
export function isSavedUnchanged(state) {
  return state.savedJobKey === savedJobKeyOf(state);
}

/**
 * "source → destination", the name a new saved job is offered.
 * @param {WizardState} state
 * @returns {string}
 */
export function defaultJobName(state) {
  const from = state.sourceAccount.email || state.sourceProvider;
  const to = state.jobType === 'migration' ? state.destinationAccount.email || state.destinationProvider : 'local';
  return `${from} → ${to}`;
}
