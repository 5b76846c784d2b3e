// @ts-check
// The options step's filters: date fields and sizes typed in megabytes.

/** Years a date filter may name. */
const FIRST_YEAR = 1970;
const LAST_YEAR = 2100;

/**
 * "YYYY-MM-DD" naming a day that exists, from 1970 to 2100.
 * @param {string} text
 * @returns {boolean}
 */
export function isValidDate(text) {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1) return false;
  return day <= new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/**
 * What is wrong with the two dates: each field's own problem, and whether
 * "after" lies later than "before".
 * @param {string | null | undefined} after
 * @param {string | null | undefined} before
 * @returns {{after: boolean, before: boolean, order: boolean}} true where there is a problem
 */
export function dateProblems(after, before) {
  const badAfter = Boolean(after) && !isValidDate(/** @type {string} */ (after));
  const badBefore = Boolean(before) && !isValidDate(/** @type {string} */ (before));
  const order = Boolean(after && before && !badAfter && !badBefore && /** @type {string} */ (after) > /** @type {string} */ (before));
  return { after: badAfter, before: badBefore, order };
}

/**
 * Megabytes as typed → kilobytes stored; empty or 0 clears.
 * @param {string} text
 * @returns {number | null}
 */
export function megabytesToKilobytes(text) {
  const value = Number(String(text).trim().replace(',', '.'));
  if (!String(text).trim() || !Number.isFinite(value) || value <= 0) return null;
  return Math.round(value * 1024);
}

/**
 * Kilobytes stored → megabytes shown with one decimal, without ".0".
 * @param {number | null | undefined} kilobytes
 * @returns {string}
 */
export function kilobytesToMegabytes(kilobytes) {
  if (kilobytes === null || kilobytes === undefined) return '';
  return (kilobytes / 1024).toFixed(1).replace(/\.0$/, '');
}

/**
 * A whole number for the advanced limits; empty (or not a whole number) is no limit.
 * @param {string} text
 * @returns {number | null}
 */
export function limitOf(text) {
  const trimmed = String(text).trim();
  return /^\d+$/.test(trimmed) && Number(trimmed) > 0 ? Number(trimmed) : null;
}

/**
 * @param {Record<string, any>} options
 * @returns {boolean} whether any of the five filters is set
 */
export function hasFilters(options) {
  return Boolean(
    options.dateFilterAfter ||
      options.dateFilterBefore ||
      options.minSizeKB ||
      options.maxSizeKB ||
      (options.attachmentFilter && options.attachmentFilter !== 'all'),
  );
}
