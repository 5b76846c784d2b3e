// @ts-check
// The explorer's reading of native error texts: code words, per context
// (open, save, unpack, print), into the user's language. The one place that
// matches on error wording for this page.
import { errorText } from '../../shared/errors/error-text.js';
import { isDiskFull } from '../../shared/errors/disk-full.js';
import { text } from '../../shared/i18n/lookup.js';

/** @typedef {'open' | 'save' | 'unpack' | 'print'} ErrorContext */

/**
 * Code words in the order they are tried, with the key per context
 * (a missing context takes the "open" key).
 * @type {Array<[string, Partial<Record<ErrorContext, string>> & {open: string}]>}
 */
const CODE_WORDS = [
  ['NOT_ALLOWED', { open: 'explorer.err.notAllowed', save: 'explorer.err.saveNotAllowed', unpack: 'explorer.err.zipNotAllowed' }],
  ['NOT_FOUND', { open: 'explorer.err.notFound' }],
  ['READ_FAILED', { open: 'errors.fileNotRead' }],
  ['TOO_MANY_FILES', { open: 'explorer.err.tooManyFiles', unpack: 'explorer.err.tooManyFilesZip' }],
  ['TOO_LARGE', { open: 'explorer.err.generic', save: 'explorer.err.saveTooLarge', unpack: 'explorer.err.unpackTooLarge' }],
  ['WRITE_FAILED', { open: 'explorer.err.writeFailed' }],
  ['UNSUPPORTED_ZIP', { open: 'explorer.err.unsupportedZip' }],
  ['NO_MAIL_FILES', { open: 'explorer.err.noMailInZip' }],
  ['PRINT_FAILED', { open: 'explorer.err.printFailed' }],
];

/**
 * True when `word` stands in `raw` as a whole word: not next to a capital
 * letter or "_".
 * @param {string} raw
 * @param {string} word
 */
function hasCodeWord(raw, word) {
  return new RegExp(`(?<![A-Z_])${word}(?![A-Z_])`).test(raw);
}

/**
 * The user's sentence for a native failure of the explorer.
 * @param {unknown} failure
 * @param {string} locale
 * @param {ErrorContext} [context]
 */
export function explorerErrorText(failure, locale, context = 'open') {
  const raw = failure instanceof Error ? failure.message : String(failure ?? '');
  if (isDiskFull(raw)) return errorText(raw, locale);
  const row = CODE_WORDS.find(([word]) => hasCodeWord(raw, word));
  if (row) return text(row[1][context] ?? row[1].open, locale);
  if (context === 'save') return text('explorer.err.saveFailed', locale);
  if (context === 'print') return text('explorer.err.printFailed', locale);
  const shared = errorText(raw, locale);
  return shared === raw ? text('explorer.err.generic', locale) : shared;
}

/**
 * The user's sentence for a failed decryption of an encrypted archive.
 * @param {unknown} failure
 * @param {string} locale
 */
export function archiveErrorText(failure, locale) {
  const raw = failure instanceof Error ? failure.message : String(failure ?? '');
  if (raw.includes('wrong password') || raw.includes('Decryption failed') || /archive damaged or incomplete/i.test(raw)) {
    return text('settings.wrongPasswordOrCorrupted', locale);
  }
  if (/create output folder/i.test(raw)) return text('explorer.err.writeFailed', locale);
  if (raw.includes('Not a valid .qbvault') || raw.includes('Unsupported vault version')) return text('explorer.err.notAnArchive', locale);
  return explorerErrorText(raw, locale, 'open');
}
