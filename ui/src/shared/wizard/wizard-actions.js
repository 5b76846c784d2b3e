// @ts-check
// The wizard's setters as pure functions from the old state to the new one.
// They keep the rules that tie fields together: a changed account forgets its
// test and check results, a changed server forgets a certificate exception.
import { newJob } from './records.js';
import { savedJobKeyOf } from './saved-job-key.js';

/** @typedef {import('./records.js').WizardState} WizardState */
/** @typedef {import('./records.js').Account} Account */

/** @typedef {WizardState} State */

/**
 * @param {unknown} value
 * @returns {string}
 */
function normalised(value) {
  return String(value ?? '')
    .trim()
    .toLowerCase();
}

/**
 * What makes an account the same mailbox: address, user, server and port.
 * @param {Record<string, any>} account
 * @returns {string}
 */
export function accountIdentity(account) {
  return [account.email, account.username, account.imapHost, account.imapPort].map(normalised).join('|');
}

/**
 * Lays a patch over an account; a certificate exception does not carry over
 * to another server unless the same patch sets it.
 * @param {Account} account
 * @param {Partial<Account>} patch
 * @returns {Account}
 */
function patchedAccount(account, patch) {
  const next = { ...account, ...patch };
  const serverChanged = normalised(next.imapHost) !== normalised(account.imapHost);
  if (account.skipCertCheck && !('skipCertCheck' in patch) && serverChanged) next.skipCertCheck = false;
  return next;
}

/**
 * @param {State} state
 * @param {Partial<Account>} patch
 * @returns {State}
 */
export function setSourceAccount(state, patch) {
  const sourceAccount = patchedAccount(state.sourceAccount, patch);
  if (accountIdentity(sourceAccount) === accountIdentity(state.sourceAccount)) return { ...state, sourceAccount };
  return {
    ...state,
    sourceAccount,
    sourceConnectionOk: null,
    preflightResult: null,
    credentialNotice: { ...state.credentialNotice, source: false },
    localDestination: { ...state.localDestination, freshFolder: false },
  };
}

/**
 * @param {State} state
 * @param {Partial<Account>} patch
 * @returns {State}
 */
export function setDestinationAccount(state, patch) {
  const destinationAccount = patchedAccount(state.destinationAccount, patch);
  if (accountIdentity(destinationAccount) === accountIdentity(state.destinationAccount)) {
    return { ...state, destinationAccount };
  }
  return {
    ...state,
    destinationAccount,
    destinationConnectionOk: null,
    preflightResult: null,
    credentialNotice: { ...state.credentialNotice, destination: false },
  };
}

/**
 * A resume choice ("freshFolder") only holds for the folder and format it was made for.
 * @param {State} state
 * @param {Record<string, any>} patch
 * @returns {State}
 */
export function setLocalDestination(state, patch) {
  const old = state.localDestination;
  const next = { ...old, ...patch };
  const sameTarget = next.folderPath === old.folderPath && next.format === old.format;
  if (!('freshFolder' in patch) && !sameTarget) next.freshFolder = false;
  return { ...state, localDestination: next };
}

/**
 * The patch for a newly typed address: user name follows it, and a really
 * different address drops the old sign-in.
 * @param {Record<string, any>} account
 * @param {string} email
 * @returns {Record<string, any>}
 */
export function changeEmail(account, email) {
  const patch = { email, username: email };
  const old = normalised(account.email);
  if (old === '' || old === normalised(email)) return patch;
  return { ...patch, password: '', authMethod: 'password', oauthAccessToken: undefined, skipCertCheck: false };
}

/**
 * @param {State} state
 * @param {Record<string, any>} patch
 * @returns {State}
 */
export function setJobOptions(state, patch) {
  return { ...state, jobOptions: { ...state.jobOptions, ...patch } };
}

/**
 * @param {State} state
 * @param {boolean} saved
 * @param {{id: string, name: string} | null} [profile]
 * @returns {State}
 */
export function setJobSaved(state, saved, profile = null) {
  return saved
    ? { ...state, savedJobKey: savedJobKeyOf(state), savedProfile: profile }
    : { ...state, savedJobKey: null, savedProfile: null };
}

/**
 * @param {State} state
 * @param {string} line
 * @returns {State}
 */
export function appendLogLine(state, line) {
  const progress = state.jobProgress;
  return { ...state, jobProgress: { ...progress, logLines: [...progress.logLines, line] } };
}

/**
 * Unchanged state (the same object) when the list is the same, so nobody is told of a change.
 * @param {State} state
 * @param {string[]} list
 * @returns {State}
 */
export function setPlainFoldersLeft(state, list) {
  const same = list.length === state.plainFoldersLeft.length && list.every((item, i) => item === state.plainFoldersLeft[i]);
  return same ? state : { ...state, plainFoldersLeft: list };
}

/**
 * @param {State} state
 * @param {boolean} flag
 * @returns {State}
 */
export function setRecoveryUnsecured(state, flag) {
  return state.recoveryUnsecured === flag ? state : { ...state, recoveryUnsecured: flag };
}

/**
 * Back to a new job; language, theme, plain folders and a waiting archive stay.
 * @param {State} state
 * @returns {State}
 */
export function resetJob(state) {
  return { ...state, ...newJob() };
}
