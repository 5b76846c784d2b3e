// @ts-check
// What unpacking an encrypted archive reports: its progress events, the files
// it skipped and the sentence of a failure.
import { countText, fillPlaceholders } from '../i18n/lookup.js';

/** Skipped files named in the result; the rest are counted. */
export const SKIPPED_NAMES_SHOWN = 10;

/** @param {unknown} value @returns {number} a count: negative or non-numeric values are 0 */
const amount = (value) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0);

/**
 * A "decrypt-progress" payload, or null for anything else.
 * @param {unknown} payload
 * @returns {{bytesDone: number, bytesTotal: number, files: number} | null}
 */
export function decryptProgressOf(payload) {
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
  const { bytesDone, bytesTotal, files } = /** @type {Record<string, unknown>} */ (payload);
  return { bytesDone: amount(bytesDone), bytesTotal: amount(bytesTotal), files: amount(files) };
}

/**
 * Whole percent done, 0 to 100; null while the total is not known.
 * @param {{bytesDone: number, bytesTotal: number}} progress
 */
export function decryptPercent({ bytesDone, bytesTotal }) {
  if (bytesTotal <= 0) return null;
  return Math.min(100, Math.max(0, Math.floor((bytesDone / bytesTotal) * 100)));
}

/**
 * The files the unpacking skipped: `skipped` is a list of names or {count, names}.
 * @param {unknown} answer the command's answer, an object or its JSON text
 * @returns {{count: number, names: string[]}}
 */
export function skippedOf(answer) {
  let result = answer;
  if (typeof answer === 'string') {
    try {
      result = JSON.parse(answer);
    } catch {
      result = null;
    }
  }
  const skipped = result && typeof result === 'object' ? /** @type {Record<string, any>} */ (result).skipped : null;
  const list = Array.isArray(skipped) ? skipped : Array.isArray(skipped?.names) ? skipped.names : [];
  const names = list.filter((name) => typeof name === 'string');
  const given = Array.isArray(skipped) ? null : skipped?.count;
  const count = Number.isInteger(given) && given >= 0 ? given : names.length;
  return { count, names };
}

/**
 * Whether a failure means a wrong password or a damaged archive.
 * @param {string} failure
 */
export function isWrongPasswordOrDamaged(failure) {
  return /wrong password/i.test(failure) || failure.includes('Decryption failed');
}

/**
 * The sentence about skipped files: the first names, then how many more.
 * @param {{count: number, names: string[]}} skipped @param {string} locale
 */
export function skippedText({ count, names }, locale) {
  const sentence = countText('settings.decryptSkipped', count, locale);
  if (names.length === 0) return fillPlaceholders(sentence, { names: '' }).replace(/[:：]\s*$/, '');
  const shown = names.slice(0, SKIPPED_NAMES_SHOWN);
  const rest = Math.max(count, names.length) - shown.length;
  const more = rest > 0 ? ` ${countText('settings.decryptSkippedMore', rest, locale)}` : '';
  return fillPlaceholders(sentence, { names: shown.join(', ') + more });
}
