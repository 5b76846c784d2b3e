// @ts-check
// Rules of the account form: what a chosen provider fills in, which fields
// are valid, when the step may go on, and how the local output folder will
// be named. Pure: the components hold no rules of their own.
import { isGmailHost, isSpecificProvider, presetById } from '../providers/catalogue.js';

/** @typedef {Record<string, any>} Account */

/** The three encryption choices. */
export const ENCRYPTIONS = ['SSL/TLS', 'STARTTLS', 'None'];

/**
 * What applying a preset to a typed address changes in the account.
 * @param {string} presetId
 * @param {string} email
 * @returns {Account}
 */
export function presetPatch(presetId, email) {
  const preset = presetById(presetId);
  const patch = { email, username: email };
  if (!preset || !isSpecificProvider(presetId)) return patch;
  return { ...patch, imapHost: preset.imapHost, imapPort: preset.port, encryption: preset.tlsMode };
}

/**
 * Choosing another provider in the list: back to a password sign-in with no
 * password; a preset brings its server and drops a certificate exception.
 * @param {string} presetId
 * @returns {Account}
 */
export function providerChangePatch(presetId) {
  const patch = { authMethod: 'password', oauthAccessToken: undefined, password: '' };
  const preset = presetById(presetId);
  if (!preset || !isSpecificProvider(presetId)) return patch;
  return { ...patch, imapHost: preset.imapHost, imapPort: preset.port, encryption: preset.tlsMode, skipCertCheck: false };
}

/**
 * Gmail shows app passwords in groups of four; the spaces are not part of it.
 * @param {string} typed
 * @param {string} providerId
 * @param {string} imapHost
 * @returns {string}
 */
export function cleanPassword(typed, providerId, imapHost) {
  return providerId === 'gmail' || isGmailHost(imapHost) ? typed.replace(/\s+/g, '') : typed;
}

/**
 * A typed address: the source's user name always follows it; the
 * destination's only while it was empty or the old address.
 * @param {'source' | 'destination'} side
 * @param {Account} account
 * @param {string} email
 * @returns {Account}
 */
export function emailPatch(side, account, email) {
  const follows = side === 'source' || !account.username || account.username === account.email;
  return follows ? { email, username: email } : { email };
}

/**
 * @param {string} text
 * @returns {boolean}
 */
export function isValidEmail(text) {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

/**
 * @param {unknown} value
 * @returns {boolean}
 */
export function isValidPort(value) {
  const port = Number(value);
  return Number.isInteger(port) && port >= 1 && port <= 65535;
}

/**
 * @param {Account} account
 * @returns {boolean}
 */
export function signsInWithBrowser(account) {
  return account.authMethod === 'oauth2';
}

/**
 * The dictionary key of a field's problem, or null when it is fine.
 * @param {string} field
 * @param {Account} account
 * @returns {string | null}
 */
export function fieldProblem(field, account) {
  const value = String(account[field] ?? '');
  switch (field) {
    case 'email':
      return isValidEmail(value) ? null : 'validation.emailRequired';
    case 'username':
      return value.trim() ? null : 'validation.usernameRequired';
    case 'imapHost':
      return value.trim() ? null : 'validation.imapHostRequired';
    case 'imapPort':
      return isValidPort(account.imapPort) ? null : 'validation.portInvalid';
    case 'password':
      return value || signsInWithBrowser(account) ? null : 'validation.passwordRequired';
    default:
      return null;
  }
}

/**
 * Server, user name and a password (or a browser sign-in's token).
 * @param {Account} account
 * @returns {boolean}
 */
export function isComplete(account) {
  const secret = signsInWithBrowser(account) ? account.oauthAccessToken : account.password;
  return Boolean(String(account.imapHost ?? '').trim() && String(account.username ?? '').trim() && secret);
}

/**
 * The mode an account step opens in.
 * @param {'source' | 'destination'} side
 * @param {Account} account
 * @returns {'connected' | 'manual' | 'email'}
 */
export function openingMode(side, account) {
  const hasServer = Boolean(String(account.imapHost ?? '').trim());
  const secret = account.password || (side === 'destination' && account.oauthAccessToken);
  if (hasServer && secret) return 'connected';
  return hasServer ? 'manual' : 'email';
}

/**
 * A failed browser sign-in as {key} of the dictionary or {text} to show.
 * @param {string} failure
 * @returns {{key: string} | {text: string}}
 */
export function oauthFailure(failure) {
  if (failure.includes('invalid_scope')) return { key: 'account.oauthScopeError' };
  if (/Token parse error|IMAP token|token exchange/.test(failure)) return { key: 'account.tokenExchangeFailed' };
  if (failure.includes('OAuth error:')) return { text: failure.replace(/OAuth error:\s*/, '') };
  return { text: failure };
}

/** Characters a folder name may not hold on some systems. */
const UNSAFE_NAME_CHARACTERS = /[/\\:*?"<>| ]/g;

/**
 * Where a backup or archive will be written: the chosen folder, and in it
 * "backup-" or "archive-", the source's address (else its server), and the format.
 * @param {string} folderPath
 * @param {string} jobType
 * @param {Account} source
 * @param {string} format
 * @returns {string | null} null without a folder
 */
export function outputFolderPreview(folderPath, jobType, source, format) {
  const folder = folderPath.trim().replace(/[\\/]+$/, '');
  if (!folder) return null;
  const separator = folder.includes('\\') ? '\\' : '/';
  const label = (String(source.email ?? '').trim() || String(source.imapHost ?? '').trim() || 'unknown').replace(
    UNSAFE_NAME_CHARACTERS,
    '_',
  );
  const kind = jobType === 'archive' ? 'archive' : 'backup';
  return `${folder}${separator}${kind}-${label}-${format === 'mbox' ? 'mbox' : 'eml'}`;
}

/**
 * The port list: 993, 143, and the current port when it is another.
 * @param {unknown} port
 * @returns {number[]}
 */
export function portChoices(port) {
  const current = Number(port);
  return isValidPort(current) && current !== 993 && current !== 143 ? [993, 143, current] : [993, 143];
}

/**
 * The packaging after a backup's switch was turned on or off: one replaces
 * the other, off gives none.
 * @param {string} packaging
 * @param {'zip' | 'encrypted'} which
 * @param {boolean} on
 * @returns {string}
 */
export function toggledPackaging(packaging, which, on) {
  if (on) return which;
  return packaging === which ? 'none' : packaging;
}

/** The folder offered at first inside the documents (or home) folder. */
const START_SUBFOLDER = 'Quillbox';

/**
 * The save folder a local job starts with when none was used before: the
 * documents folder joined with "Quillbox", or the home folder's when the
 * user has no documents folder; null when neither is known.
 * @param {unknown} documents @param {unknown} home the native answers
 * @returns {string | null}
 */
export function startFolder(documents, home) {
  const base = [documents, home].find((folder) => typeof folder === 'string' && folder.trim() !== '');
  if (typeof base !== 'string') return null;
  const separator = base.includes('\\') && !base.includes('/') ? '\\' : '/';
  return `${base.replace(/[\\/]+$/, '')}${separator}${START_SUBFOLDER}`;
}
