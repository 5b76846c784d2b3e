// @ts-check
// What quitting asks: whether a dialog is needed, its form, and which plain
// folders reported by the explorer are taken on the list.
import { formatDate } from '../i18n/format.js';
import { text } from '../i18n/lookup.js';
import { defaultJobName, isChangedSavedJob, isUnsaved } from '../wizard/saved-job-key.js';

/** @typedef {import('../wizard/records.js').WizardState} WizardState */

/** @param {WizardState} state */
export function needsQuitDialog(state) {
  return isUnsaved(state) || (state.plainFoldersLeft ?? []).length > 0 || Boolean(state.recoveryUnsecured);
}

/**
 * @param {WizardState} state @param {boolean} running
 * @returns {'running' | 'save' | 'leave'}
 */
export function quitDialogModel(state, running) {
  if (running) return 'running';
  const plain = (state.plainFoldersLeft ?? []).length > 0;
  if (isUnsaved(state) || (!plain && !state.recoveryUnsecured)) return 'save';
  return 'leave';
}

/**
 * A plain folder reported by an event: only from the explorer window (the
 * native side sets the sender) and only as an absolute path.
 * @param {unknown} payload
 * @returns {string | null} the folder to add
 */
export function plainFolderOf(payload) {
  if (!payload || typeof payload !== 'object') return null;
  const { sender, path } = /** @type {{sender?: unknown, path?: unknown}} */ (payload);
  if (sender !== 'explorer' || typeof path !== 'string') return null;
  const folder = path.trim();
  return folder.startsWith('/') ? folder : null;
}

/**
 * How "Save and quit" saves: over the loaded saved job when it was changed,
 * else as a new one with the default name.
 * @param {WizardState} state
 * @returns {{name: string, existingId: string | null}}
 */
export function quitSaveTarget(state) {
  if (isChangedSavedJob(state)) return { name: state.savedProfile.name, existingId: state.savedProfile.id };
  return { name: defaultJobName(state), existingId: null };
}

/**
 * The name of a job saved by "Pause and quit": "Paused: <source> – <local date and time>".
 * @param {WizardState} state @param {Date} now
 */
export function pausedJobName(state, now) {
  const time = now.toLocaleTimeString(state.locale, { hour: '2-digit', minute: '2-digit' });
  return `${text('quit.pausedName', state.locale)}: ${state.sourceAccount.email} – ${formatDate(now, state.locale)} ${time}`;
}
