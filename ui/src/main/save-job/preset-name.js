// @ts-check
// The name the header's save popover offers.
import { defaultJobName } from '../../shared/wizard/saved-job-key.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

/**
 * The name the job was last saved or loaded under, else "source → destination".
 * @param {WizardState} state
 * @returns {string}
 */
export function presetJobName(state) {
  return state.savedProfile?.name || defaultJobName(state);
}
