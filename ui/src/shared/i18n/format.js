// @ts-check
// Number, size, date and duration formatting in the user's language.
import { localeTag } from './languages.js';

/** Duration units (hours, minutes, seconds) per language. */
const DURATION_UNITS = {
  de: ['Std.', 'Min.', 'Sek.'],
  en: ['h', 'min', 's'],
  fr: ['h', 'min', 's'],
  es: ['h', 'min', 's'],
  tr: ['sa', 'dk', 'sn'],
  zh: ['小时', '分', '秒'],
};

/** Size units (kilo, mega, giga) where a language has its own. */
const SIZE_UNITS = { fr: ['Ko', 'Mo', 'Go'] };
const DEFAULT_SIZE_UNITS = ['KB', 'MB', 'GB'];

/**
 * Joins words the way the language does: Chinese without spaces.
 * @param {string} locale
 * @param {string[]} words
 * @returns {string}
 */
export function joinWords(locale, words) {
  return words.filter((word) => word !== '').join(locale === 'zh' ? '' : ' ');
}

/**
 * @param {number} value
 * @param {string} locale
 * @param {number} [decimals]
 * @returns {string}
 */
function formatNumber(value, locale, decimals = 0) {
  return new Intl.NumberFormat(localeTag(locale), {
    minimumFractionDigits: decimals,
    maximumFractionDigits: decimals,
  }).format(value);
}

/**
 * An integer grouped by the locale.
 * @param {number} n
 * @param {string} locale
 * @returns {string}
 */
export function formatCount(n, locale) {
  return formatNumber(Math.round(n), locale);
}

/**
 * A byte count in decimal units: KB without decimals, MB with one, GB with two.
 * @param {number} bytes
 * @param {string} locale
 * @returns {string}
 */
export function formatSize(bytes, locale) {
  const value = Math.max(0, Number(bytes) || 0);
  const [kilo, mega, giga] = SIZE_UNITS[/** @type {'fr'} */ (locale)] ?? DEFAULT_SIZE_UNITS;
  if (value >= 1e9) return `${formatNumber(value / 1e9, locale, 2)} ${giga}`;
  if (value >= 1e6) return `${formatNumber(value / 1e6, locale, 1)} ${mega}`;
  return `${formatNumber(value / 1e3, locale)} ${kilo}`;
}

/**
 * A date as day, long month and year.
 * @param {Date | string | number} date
 * @param {string} locale
 * @returns {string}
 */
export function formatDate(date, locale) {
  return new Intl.DateTimeFormat(localeTag(locale), { day: 'numeric', month: 'long', year: 'numeric' }).format(new Date(date));
}

/**
 * Numbers with their units, e.g. [[1, 0], [2, 1]] → "1 h 2 min".
 * @param {Array<[number, number]>} amounts pairs of number and unit index
 * @param {string} locale
 * @returns {string}
 */
export function formatUnits(amounts, locale) {
  const units = DURATION_UNITS[/** @type {'en'} */ (locale)] ?? DURATION_UNITS.en;
  const gap = locale === 'zh' ? '' : ' ';
  return amounts.map(([number, unit]) => `${number}${gap}${units[unit]}`).join(' ');
}

/**
 * A duration: hours and minutes from one hour, minutes and seconds from one
 * minute, else seconds.
 * @param {number} seconds
 * @param {string} locale
 * @returns {string}
 */
export function formatDuration(seconds, locale) {
  const total = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  if (hours > 0)
    return formatUnits(
      [
        [hours, 0],
        [minutes, 1],
      ],
      locale,
    );
  if (minutes > 0)
    return formatUnits(
      [
        [minutes, 1],
        [total % 60, 2],
      ],
      locale,
    );
  return formatUnits([[total, 2]], locale);
}
