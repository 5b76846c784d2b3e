// @ts-check
// The wizard state a page load begins with, from the stored settings and the
// browser's language.
import { detectLanguage, isLanguage } from '../shared/i18n/languages.js';
import { validTheme } from '../shared/settings.js';
import { initialWizardState } from '../shared/wizard/records.js';

/** @typedef {import('../shared/wizard/records.js').WizardState} WizardState */

/**
 * @param {Record<string, any>} settings as read from local storage
 * @param {string | undefined} browserLanguage
 * @returns {WizardState}
 */
export function startState(settings, browserLanguage) {
  const locale = isLanguage(settings.locale) ? settings.locale : detectLanguage(browserLanguage);
  return {
    ...initialWizardState(locale),
    largeView: settings.largeView === true,
    theme: validTheme(settings.theme),
    country: typeof settings.country === 'string' ? settings.country : '',
    countryOverride: typeof settings.countryOverride === 'string' ? settings.countryOverride : '',
  };
}
