// @ts-check
// The pages' own settings: one JSON record in local storage shared by all
// windows. Writes merge into what is stored, so that screens writing
// different fields never overwrite each other.

/** Local-storage key of the settings record. */
export const SETTINGS_KEY = 'quillbox_settings';

/** Colour schemes a user can choose. */
export const THEMES = ['system', 'light', 'dark'];

/** @returns {Record<string, any>} */
function defaults() {
  return { locale: '', largeView: false, theme: 'system', country: '', firstLaunchDone: false };
}

/**
 * @param {Storage} storage
 * @returns {Record<string, any>}
 */
function storedFields(storage) {
  try {
    const parsed = JSON.parse(storage.getItem(SETTINGS_KEY) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/**
 * The settings over their defaults; unreadable text gives the defaults.
 * @param {Storage} storage
 * @returns {Record<string, any>}
 */
export function readSettings(storage) {
  return { ...defaults(), ...storedFields(storage) };
}

/**
 * Stores the changed fields over the current record.
 * @param {Storage} storage
 * @param {Record<string, any>} changed
 */
export function writeSettings(storage, changed) {
  storage.setItem(SETTINGS_KEY, JSON.stringify({ ...storedFields(storage), ...changed }));
}

/**
 * A stored theme, or "system" when it is none of the three.
 * @param {unknown} theme
 * @returns {'system' | 'light' | 'dark'}
 */
export function validTheme(theme) {
  return THEMES.includes(/** @type {string} */ (theme)) ? /** @type {'system' | 'light' | 'dark'} */ (theme) : 'system';
}
