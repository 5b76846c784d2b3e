// @ts-check
// Turns any failure text of a native command into a sentence for the user in
// their language. The order of the rules is the behaviour: the first that
// applies wins. The result is plain text; server words inside it stay text.
import { DICTIONARY } from '../i18n/dictionary.js';
import { formatSize } from '../i18n/format.js';
import { FALLBACK_LANGUAGE } from '../i18n/languages.js';
import { text } from '../i18n/lookup.js';
import { PROVIDER_HELP, helpProviderId } from '../providers/provider-help.js';
import { freeBytesOf, isDiskFull } from './disk-full.js';
import { CERTIFICATE_TEXT, GENERAL_ERROR_TEXT, PHRASE_TEXTS } from './fixed-error-texts.js';
import { PROVIDER_SPECIFIC_KINDS, signInKind } from './sign-in-kinds.js';

/** Gmail's IMAP server, which marks an account as Gmail without a preset. */
const GMAIL_IMAP_HOST = 'imap.gmail.com';

/** Known sentences of the native side (lower-case) and their keys; first row wins. */
const KNOWN_SENTENCES = [
  ['invalid date filter', 'errors.dateFilterInvalid'],
  ['password must have at least', 'errors.passwordTooShort'],
  ['not written by quillbox in this session', 'errors.folderNotFromSession'],
  ['please run the check', 'errors.runCheckAgain'],
  ['not an exported profile file', 'errors.importFileInvalid'],
  ['invalid export file', 'errors.importFileInvalid'],
  ['unsupported export version', 'errors.importFileInvalid'],
  ['too large for a profile export', 'errors.importFileTooLarge'],
  ['could not read the file', 'errors.fileNotRead'],
];

/**
 * What TLS libraries say (lower-case) when the server's certificate cannot be
 * verified: OpenSSL's verify results as our connections report them
 * ("certificate verify failed: …"), and IO::Socket::SSL's name check.
 */
const UNVERIFIED_CERTIFICATE = [
  'certificate verify failed',
  'hostname verification failed',
  'self-signed certificate',
  'self signed certificate',
  'unable to get local issuer certificate',
  'unable to get issuer certificate',
  'unable to verify the first certificate',
  'certificate has expired',
  'certificate is not yet valid',
  'hostname mismatch',
  'ip address mismatch',
];

/** @typedef {{providerId?: string | null, imapHost?: string | null}} ErrorContext */

/**
 * @param {string} raw
 * @param {string} locale
 * @returns {string | null}
 */
function diskFullText(raw, locale) {
  if (!isDiskFull(raw)) return null;
  const free = freeBytesOf(raw);
  return free > 0 ? text('errors.diskFull', locale, { free: formatSize(free, locale) }) : text('errors.diskFullNoAmount', locale);
}

/**
 * @param {string} raw
 * @param {string} locale
 * @returns {string | null}
 */
function writeFailedText(raw, locale) {
  const code = 'WRITE_FAILED:';
  const start = raw.indexOf(code);
  if (start < 0) return null;
  const rest = raw.slice(start + code.length);
  const bar = rest.lastIndexOf('|');
  return text('errors.writeFailed', locale, { folder: (bar >= 0 ? rest.slice(0, bar) : rest).trim() });
}

/**
 * The code words of the native side that have their own sentence.
 * @param {string} raw
 * @param {string} locale
 * @returns {string | null}
 */
function codeWordText(raw, locale) {
  if (raw.includes('VAULT_UNAVAILABLE:')) {
    const reason = /VAULT_UNAVAILABLE:\s*([\w-]*)/.exec(raw)?.[1];
    return text(reason === 'keystore-missing' ? 'errors.vaultKeystoreMissing' : 'errors.vaultDamaged', locale);
  }
  const written = writeFailedText(raw, locale);
  if (written) return written;
  if (raw.includes('RECOVERY_NOT_WRITTEN:')) return text('recovery.notWritten', locale);
  if (/^\s*(?:Error:\s*)?BUSY\s*$/.test(raw)) return text('errors.busy', locale);
  if (raw.includes('MIXED_EXPORT_FOLDER:')) {
    return text(raw.includes('eml+mbox') ? 'errors.plainFolderMixedFormats' : 'errors.plainFolderHoldsArchives', locale);
  }
  return null;
}

/**
 * A certificate that cannot be verified gets the sentence that names the box
 * turning the check off; it comes before the other TLS problems, which would
 * otherwise claim every text that mentions a certificate.
 * @param {string} lowered
 * @param {string} locale
 * @returns {string | null}
 */
function certificateText(lowered, locale) {
  if (!UNVERIFIED_CERTIFICATE.some((pattern) => lowered.includes(pattern))) return null;
  return inLanguage(locale, CERTIFICATE_TEXT).replace('{box}', text('account.skipCertCheck', locale));
}

/**
 * The provider whose help explains a sign-in problem.
 * @param {ErrorContext} context
 * @returns {string | null}
 */
function signInProvider(context) {
  const preset = helpProviderId(context.providerId);
  if (preset) return preset;
  return (context.imapHost ?? '').trim().toLowerCase() === GMAIL_IMAP_HOST ? 'gmail' : null;
}

/**
 * @param {string} lowered
 * @param {string} locale
 * @param {ErrorContext} context
 * @returns {string | null}
 */
function signInText(lowered, locale, context) {
  const kind = signInKind(lowered);
  if (!kind) return null;
  const provider = signInProvider(context);
  if (provider && PROVIDER_SPECIFIC_KINDS.includes(kind)) {
    const providerKey = `loginError.provider.${provider}`;
    if (providerKey in DICTIONARY[FALLBACK_LANGUAGE]) return text(providerKey, locale);
    if (kind === 'authFailed' && PROVIDER_HELP[provider].appPassword) {
      return text('loginError.appPasswordRequired', locale);
    }
  }
  return text(`loginError.${kind}`, locale);
}

/**
 * The value of a JSON field "message" in the text, when it holds no brace.
 * @param {string} raw
 * @returns {string | null}
 */
function jsonMessage(raw) {
  const literal = /"message"\s*:\s*("(?:[^"\\]|\\.)*")/.exec(raw)?.[1];
  if (!literal) return null;
  try {
    const message = JSON.parse(literal);
    return message.includes('{') ? null : message;
  } catch {
    return null;
  }
}

/**
 * @param {string} locale
 * @param {Record<string, string>} texts texts per language
 * @returns {string}
 */
function inLanguage(locale, texts) {
  return texts[locale] ?? texts[FALLBACK_LANGUAGE];
}

/**
 * The user's sentence for a failure text.
 * @param {unknown} failure what the command rejected with
 * @param {string} locale
 * @param {ErrorContext} [context] the account's provider and server
 * @returns {string}
 */
export function errorText(failure, locale, context = {}) {
  const raw = String(failure ?? '');
  const lowered = raw.toLowerCase();
  const coded = diskFullText(raw, locale) ?? codeWordText(raw, locale);
  if (coded) return coded;
  const sentence = KNOWN_SENTENCES.find(([pattern]) => lowered.includes(pattern));
  if (sentence) return text(sentence[1], locale);
  const certificate = certificateText(lowered, locale);
  if (certificate) return certificate;
  const signIn = signInText(lowered, locale, context);
  if (signIn) return signIn;
  const message = jsonMessage(raw);
  if (message !== null) return message;
  const phrase = PHRASE_TEXTS.find((row) => lowered.includes(row.phrase));
  if (phrase) return inLanguage(locale, phrase);
  if (lowered.includes('error') || lowered.includes('failed') || raw.includes('{')) {
    return inLanguage(locale, GENERAL_ERROR_TEXT);
  }
  return raw;
}

/**
 * For lines of the warning and error lists: only a full drive and a failed
 * write get a sentence; every other line stays as it is.
 * @param {unknown} line
 * @param {string} locale
 * @returns {string}
 */
export function warningText(line, locale) {
  const raw = String(line ?? '');
  return diskFullText(raw, locale) ?? writeFailedText(raw, locale) ?? raw;
}

/**
 * @param {unknown} failure
 * @param {string} locale
 * @returns {string}
 */
export function exportFailedText(failure, locale) {
  return `${text('alert.exportFailed', locale)}: ${errorText(failure, locale)}`;
}
