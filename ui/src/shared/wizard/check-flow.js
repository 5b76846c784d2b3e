// @ts-check
// The mailbox check's calls: the check itself and the resume choice's
// re-check. Both keep only the newest answer when calls overlap.
import { preflightArguments } from './check-run.js';
import { setLocalDestination } from './wizard-actions.js';

/** @typedef {import('./records.js').WizardState} WizardState */

/**
 * @typedef {import('../store.js').Store<WizardState>} WizardStore
 * @typedef {(command: string, args?: Record<string, unknown>) => Promise<any>} Invoke
 */

/**
 * @param {unknown} failure
 * @returns {string}
 */
function failureText(failure) {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : JSON.stringify(failure);
}

/** Counts the checks, so that only the newest answer is kept. */
let checkRun = 0;

/** What the running check was asked, or null while none runs. */
let runningFor = /** @type {string | null} */ (null);

/**
 * @param {WizardState} state
 * @returns {string} the check's arguments for this state, as text
 */
const argumentsKey = (state) => JSON.stringify(preflightArguments(state));

/**
 * Whether a check for exactly this job's accounts and folder is under way.
 * @param {WizardState} state
 * @returns {boolean}
 */
export function checkRunsFor(state) {
  return Boolean(state.preflightLoading) && runningFor === argumentsKey(state);
}

/**
 * Runs the check for the job being set up and stores its result, unless a
 * newer check started or the job changed while it ran.
 * @param {{store: WizardStore, invoke: Invoke}} deps
 * @returns {Promise<string | null>} the failure text, or null when a result came
 */
export async function runCheck({ store, invoke }) {
  const run = ++checkRun;
  const asked = argumentsKey(store.get());
  runningFor = asked;
  store.update((s) => ({ ...s, preflightLoading: true }));
  try {
    const result = await invoke('run_preflight', JSON.parse(asked));
    if (run === checkRun) {
      runningFor = null;
      const current = argumentsKey(store.get()) === asked;
      store.update((s) => ({ ...s, preflightResult: current ? result : s.preflightResult, preflightLoading: false }));
    }
    return null;
  } catch (failure) {
    if (run === checkRun) {
      runningFor = null;
      store.update((s) => ({ ...s, preflightLoading: false }));
    }
    return failureText(failure);
  }
}

/** Counts the resume choices, so that only the newest answer is applied. */
let resumeRun = 0;

/**
 * @typedef {{kind: 'applied'} | {kind: 'stale'} | {kind: 'blocked', failure: string} | {kind: 'notWritable'}} ResumeOutcome
 */

/**
 * Checks again with the resume choice; a usable answer sets the choice and replaces the result.
 * @param {{store: WizardStore, invoke: Invoke}} deps
 * @param {boolean} fresh start in a new folder
 * @returns {Promise<ResumeOutcome>}
 */
export async function chooseResume({ store, invoke }, fresh) {
  const run = ++resumeRun;
  let answer;
  try {
    answer = await invoke('run_preflight', preflightArguments(store.get(), { freshFolder: fresh }));
  } catch (failure) {
    return run === resumeRun ? { kind: 'blocked', failure: failureText(failure) } : { kind: 'stale' };
  }
  if (run !== resumeRun) return { kind: 'stale' };
  const blockers = Array.isArray(answer?.blockers) ? answer.blockers : [];
  if (blockers.length || !answer?.sourceReachable) return { kind: 'blocked', failure: String(blockers[0] ?? '') };
  if (!answer.destinationReachable) return { kind: 'notWritable' };
  store.update((s) => ({ ...setLocalDestination(s, { freshFolder: fresh }), preflightResult: answer }));
  return { kind: 'applied' };
}
