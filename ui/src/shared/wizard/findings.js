// @ts-check
// What the check step points out beyond the native check: unreachable ends,
// an empty or very large mailbox, and folder names that cause trouble. Each
// finding has its texts in English and German; other languages read English.

/** @typedef {'error' | 'warning' | 'info'} Severity */
/** @typedef {{id: string, severity: Severity, title: string, description: string, fix: string}} CheckFinding */

/** Order in which severities are shown. */
const SEVERITY_ORDER = ['error', 'warning', 'info'];

/** Estimated sizes above which a mailbox counts as large and very large. */
const LARGE_BYTES = 5_000_000_000;
const VERY_LARGE_BYTES = 25_000_000_000;

/** More folders than this get their own hint. */
const MANY_FOLDERS = 200;

/** Control characters, "*", "%" and the backslash. */
// biome-ignore lint/suspicious/noControlCharactersInRegex: these are the characters looked for
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f*%\\]/;

/** Characters that take no space on screen. */
// biome-ignore lint/suspicious/noMisleadingCharacterClass: each joiner is looked for on its own
const HIDDEN_CHARACTERS = /[\u200b\u200c\u200d\u200e\u200f\ufeff\u00ad]/;

/** Texts of each finding; "{size}", "{n}" and "{names}" are filled in. */
const TEXTS = {
  en: {
    'source-unreachable': [
      'Cannot reach your mailbox',
      'Quillbox could not connect to your mailbox or sign in to it.',
      'Check the sign-in details, the server settings and your internet connection. Make sure IMAP access is turned on in the settings of your provider’s webmail.',
    ],
    'dest-unreachable': [
      'Cannot reach the destination mailbox',
      'Quillbox could not connect to the destination mailbox or sign in to it.',
      'Check the sign-in details, the server settings and your internet connection. Microsoft accounts only work with the browser sign-in.',
    ],
    'empty-mailbox': [
      'Your mailbox appears to be empty',
      'The server reported no folders and no e-mails.',
      'If your mailbox is not empty, turn on IMAP access in the settings of your provider’s webmail and check again.',
    ],
    'size-very-large': [
      'Very large mailbox (over 25 GB)',
      'The mailbox holds about {size} GB. Expect the job to take several hours.',
      'You can stop the job at any time and continue it later without starting over.',
    ],
    'size-large': [
      'Large mailbox (over 5 GB)',
      'The mailbox holds about {size} GB. Expect the job to take 1–3 hours.',
      'You can stop the job at any time and continue it later without starting over.',
    ],
    'folder-control-chars': [
      'Some folder names contain unusual characters',
      'Folders with control characters, “*”, “%” or a backslash in their names: {n} ({names}).',
      'Rename these folders in your webmail, or leave them out in the next step.',
    ],
    'folder-hidden-chars': [
      'Invisible characters in folder names',
      'Folders with invisible characters in their names: {n} ({names}).',
      'Rename these folders in your webmail, or leave them out in the next step.',
    ],
    'folder-duplicates': [
      'Folder names that only differ in capitalization',
      'Some destinations treat these names as one folder: {names}.',
      'Rename one folder of each pair in your webmail, or leave one of them out in the next step.',
    ],
    'many-folders': [
      '{n} folders found',
      'The mailbox has {n} folders, which makes the job slower.',
      'Leave out the folders you do not need in the next step.',
    ],
  },
  de: {
    'source-unreachable': [
      'Ihr Postfach ist nicht erreichbar',
      'Quillbox konnte keine Verbindung zu Ihrem Postfach herstellen oder sich nicht anmelden.',
      'Prüfen Sie die Anmeldedaten, die Servereinstellungen und Ihre Internetverbindung. Achten Sie darauf, dass der IMAP-Zugriff in den Einstellungen des Webmailers Ihres Anbieters eingeschaltet ist.',
    ],
    'dest-unreachable': [
      'Das Zielpostfach ist nicht erreichbar',
      'Quillbox konnte keine Verbindung zum Zielpostfach herstellen oder sich nicht anmelden.',
      'Prüfen Sie die Anmeldedaten, die Servereinstellungen und Ihre Internetverbindung. Microsoft-Konten funktionieren nur mit der Anmeldung im Browser.',
    ],
    'empty-mailbox': [
      'Ihr Postfach scheint leer zu sein',
      'Der Server hat keine Ordner und keine E-Mails gemeldet.',
      'Wenn Ihr Postfach nicht leer ist, schalten Sie den IMAP-Zugriff in den Einstellungen des Webmailers Ihres Anbieters ein und prüfen Sie erneut.',
    ],
    'size-very-large': [
      'Sehr großes Postfach (über 25 GB)',
      'Das Postfach umfasst etwa {size} GB. Der Auftrag dauert voraussichtlich mehrere Stunden.',
      'Sie können den Auftrag jederzeit anhalten und später fortsetzen, ohne von vorn zu beginnen.',
    ],
    'size-large': [
      'Großes Postfach (über 5 GB)',
      'Das Postfach umfasst etwa {size} GB. Der Auftrag dauert voraussichtlich 1–3 Stunden.',
      'Sie können den Auftrag jederzeit anhalten und später fortsetzen, ohne von vorn zu beginnen.',
    ],
    'folder-control-chars': [
      'Einige Ordnernamen enthalten ungewöhnliche Zeichen',
      'Ordner mit Steuerzeichen, „*“, „%“ oder einem Backslash im Namen: {n} ({names}).',
      'Benennen Sie diese Ordner im Webmailer um oder lassen Sie sie im nächsten Schritt weg.',
    ],
    'folder-hidden-chars': [
      'Unsichtbare Zeichen in Ordnernamen',
      'Ordner mit unsichtbaren Zeichen im Namen: {n} ({names}).',
      'Benennen Sie diese Ordner im Webmailer um oder lassen Sie sie im nächsten Schritt weg.',
    ],
    'folder-duplicates': [
      'Ordnernamen, die sich nur in der Groß- und Kleinschreibung unterscheiden',
      'Manche Ziele behandeln diese Namen als einen Ordner: {names}.',
      'Benennen Sie je einen Ordner im Webmailer um oder lassen Sie einen davon im nächsten Schritt weg.',
    ],
    'many-folders': [
      '{n} Ordner gefunden',
      'Das Postfach hat {n} Ordner; das verlangsamt den Auftrag.',
      'Lassen Sie im nächsten Schritt die Ordner weg, die Sie nicht brauchen.',
    ],
  },
};

/**
 * @param {string} id
 * @param {Severity} severity
 * @param {string} locale
 * @param {Record<string, string | number>} values
 * @returns {CheckFinding}
 */
function finding(id, severity, locale, values) {
  const table = locale === 'de' ? TEXTS.de : TEXTS.en;
  const fill = (/** @type {string} */ text) =>
    text.replace(/\{(\w+)\}/g, (whole, name) => (Object.hasOwn(values, name) ? String(values[name]) : whole));
  const [title, description, fix] = /** @type {Record<string, string[]>} */ (table)[id].map(fill);
  return { id, severity, title, description, fix };
}

/**
 * @param {Record<string, any>} result
 * @returns {string[]} the folder names as the server gave them
 */
function folderNames(result) {
  if (Array.isArray(result.folderDetails) && result.folderDetails.length) {
    return result.folderDetails.map((folder) => String(folder.displayName || folder.name || ''));
  }
  return Array.isArray(result.folders) ? result.folders.map(String) : [];
}

/**
 * The findings of a check result, errors first, then warnings, then notes.
 * @param {Record<string, any>} result a `run_preflight` answer
 * @param {string} jobType
 * @param {string} locale
 * @returns {CheckFinding[]}
 */
export function buildFindings(result, jobType, locale) {
  /** @type {CheckFinding[]} */
  const found = [];
  const names = folderNames(result);
  const bytes = Number(result.sourceMailboxEstimatedBytes) || 0;
  const gigabytes = (bytes / 1e9).toFixed(1);
  if (!result.sourceReachable) found.push(finding('source-unreachable', 'error', locale, {}));
  if (jobType === 'migration' && !result.destinationReachable) found.push(finding('dest-unreachable', 'error', locale, {}));
  if (result.sourceReachable && !Number(result.totalMessages) && !Number(result.folderCount)) {
    found.push(finding('empty-mailbox', 'warning', locale, {}));
  }
  if (bytes > VERY_LARGE_BYTES) found.push(finding('size-very-large', 'info', locale, { size: gigabytes }));
  else if (bytes > LARGE_BYTES) found.push(finding('size-large', 'info', locale, { size: gigabytes }));
  const unusual = names.filter((name) => CONTROL_CHARACTERS.test(name));
  if (unusual.length) {
    found.push(finding('folder-control-chars', 'warning', locale, { n: unusual.length, names: unusual.slice(0, 3).join(', ') }));
  }
  const hidden = names.filter((name) => HIDDEN_CHARACTERS.test(name));
  if (hidden.length) {
    found.push(finding('folder-hidden-chars', 'warning', locale, { n: hidden.length, names: hidden.slice(0, 3).join(', ') }));
  }
  const duplicates = duplicateNames(names);
  if (duplicates.length) found.push(finding('folder-duplicates', 'warning', locale, { names: duplicates.join(', ') }));
  const count = Math.max(Number(result.folderCount) || 0, names.length);
  if (count > MANY_FOLDERS) found.push(finding('many-folders', 'info', locale, { n: count }));
  return sortFindings(found);
}

/**
 * Lower-cased names that more than one folder shares, each once.
 * @param {string[]} names
 * @returns {string[]}
 */
export function duplicateNames(names) {
  /** @type {Map<string, number>} */
  const counts = new Map();
  for (const name of names) counts.set(name.toLowerCase(), (counts.get(name.toLowerCase()) ?? 0) + 1);
  return [...counts].filter(([, n]) => n > 1).map(([name]) => name);
}

/**
 * Stable sort by severity.
 * @param {CheckFinding[]} findings
 * @returns {CheckFinding[]}
 */
export function sortFindings(findings) {
  return [...findings].sort((a, b) => SEVERITY_ORDER.indexOf(a.severity) - SEVERITY_ORDER.indexOf(b.severity));
}
