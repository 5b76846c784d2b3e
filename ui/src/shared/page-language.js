// @ts-check
// The language and view settings the explorer and print windows take from
// the main page's settings record.
import { detectLanguage, isLanguage } from './i18n/languages.js';
import { readSettings } from './settings.js';

/**
 * Sets the document's language and large view from the stored settings.
 * @param {Storage} storage
 * @returns {string} the page's language
 */
export function applyStoredLanguage(storage) {
  const settings = readSettings(storage);
  const locale = isLanguage(settings.locale) ? settings.locale : detectLanguage(navigator.language);
  document.documentElement.lang = locale;
  document.documentElement.classList.toggle('large-view', settings.largeView === true);
  return locale;
}
