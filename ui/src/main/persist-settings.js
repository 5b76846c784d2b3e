// @ts-check
// Stores the user's choices whenever one of them changes (never the values
// the page started with).
import { writeSettings } from '../shared/settings.js';

/** @typedef {import('../shared/wizard/records.js').WizardState} WizardState */

/** Wizard fields that are also settings. */
const PERSISTED = ['locale', 'largeView', 'theme', 'countryOverride'];

/**
 * @param {import('../shared/store.js').Store<WizardState>} store
 * @param {Storage} storage
 * @returns {() => void}
 */
export function persistSettings(store, storage) {
  let last = store.get();
  return store.subscribe((state) => {
    const changed = Object.fromEntries(PERSISTED.filter((field) => state[field] !== last[field]).map((f) => [f, state[f]]));
    last = state;
    if (Object.keys(changed).length > 0) writeSettings(storage, changed);
  });
}
