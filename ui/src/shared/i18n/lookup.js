// @ts-check
// Text lookup in the dictionary: the locale's text, else the English one,
// else the key itself, so that a missing entry never leaves a blank.
import { DICTIONARY } from './dictionary.js';
import { FALLBACK_LANGUAGE } from './languages.js';
import { formatCount } from './format.js';

/**
 * @param {string} key
 * @param {string} locale
 * @returns {string}
 */
export function lookupText(key, locale) {
  return DICTIONARY[locale]?.[key] ?? DICTIONARY[FALLBACK_LANGUAGE][key] ?? key;
}

/**
 * The text for a count: the ".one" form when n is 1 and English has it,
 * with "{n}" replaced by the count in the locale's grouping.
 * @param {string} key
 * @param {number} n
 * @param {string} locale
 * @returns {string}
 */
export function countText(key, n, locale) {
  const singular = `${key}.one`;
  const chosen = n === 1 && singular in DICTIONARY[FALLBACK_LANGUAGE] ? singular : key;
  return lookupText(chosen, locale).replaceAll('{n}', formatCount(n, locale));
}

/**
 * Replaces every "{name}" that values names; other braces stay as they are.
 * The result is plain text and must be inserted as text.
 * @param {string} text
 * @param {Record<string, string | number>} values
 * @returns {string}
 */
export function fillPlaceholders(text, values) {
  return text.replace(/\{([A-Za-z]+)\}/g, (whole, name) => (Object.hasOwn(values, name) ? String(values[name]) : whole));
}

/**
 * Lookup and filling in one step, for the many texts with placeholders.
 * @param {string} key
 * @param {string} locale
 * @param {Record<string, string | number>} [values]
 * @returns {string}
 */
export function text(key, locale, values) {
  const found = lookupText(key, locale);
  return values ? fillPlaceholders(found, values) : found;
}
