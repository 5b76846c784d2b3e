// @ts-check
// The route line's words: where the mail comes from, what happens to it and
// where it goes.
import { expectedOutputFolder } from '../../shared/jobs/job-record.js';
import { lastComponent } from '../../shared/jobs/packaging-rules.js';
import { STEPS } from '../../shared/wizard/records.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

/**
 * The route once a source address is set and the step is past the job
 * choice: the destination address of a move, or the last component of a
 * local job's output folder; null before that.
 * @param {WizardState} state
 * @returns {{from: string, jobType: string, to: string} | null}
 */
export function routeOf(state) {
  const from = state.sourceAccount.email;
  if (!from || STEPS.indexOf(state.currentStep) <= STEPS.indexOf('jobType') || !state.jobType) return null;
  const to = state.jobType === 'migration' ? state.destinationAccount.email : lastComponent(expectedOutputFolder(state));
  return { from, jobType: state.jobType, to };
}
