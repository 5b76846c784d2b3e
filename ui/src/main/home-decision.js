// @ts-check
// What the home button does in the current state.
import { hasTypeAndServer, isSavedUnchanged } from '../shared/wizard/saved-job-key.js';

/** @typedef {import('../shared/wizard/records.js').WizardState} WizardState */

/**
 * "none" (nothing happens), "reset" (start over at once) or "ask".
 * @param {WizardState} state
 * @returns {'none' | 'reset' | 'ask'}
 */
export function homeDecision(state) {
  if (state.currentStep === 'running' || state.currentStep === 'welcome') return 'none';
  if (!state.jobType) return 'reset';
  if (state.currentStep === 'finished' && isSavedUnchanged(state) && !state.recoveryUnsecured) return 'reset';
  return 'ask';
}

/**
 * The question's text: with the offer to save when there is a job to save.
 * @param {WizardState} state
 * @returns {string} a dictionary key
 */
export function homeQuestionKey(state) {
  return hasTypeAndServer(state) ? 'wizard.goHomeTextSave' : 'wizard.goHomeText';
}
