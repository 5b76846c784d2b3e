// @ts-check
// The page's texts in one language, for the components.
import { text } from '../../shared/i18n/lookup.js';

/**
 * @param {string} locale
 * @returns {(key: string, values?: Record<string, string | number>) => string}
 */
export const textFor = (locale) => (key, values) => text(key, locale, values);
