// @ts-check
// How the reading pane and the printout write a message's parts: sizes in
// steps of 1,024, persons, dates, file names of saved attachments and
// sources, and the plain-text body as escaped HTML with links.

/** @typedef {import('../engine/reader-interface.js').Person} Person */

const KIB = 1024;
/** Longest saved attachment name. */
export const ATTACHMENT_NAME_MAX = 150;
/** Longest saved source name before ".eml". */
export const SOURCE_NAME_MAX = 120;
/** Characters no file name may hold. */
// biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what it matches
const UNSAFE_NAME_CHARS = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;

/**
 * A size in steps of 1,024: "B", "KB" without decimals, "MB" with one, "GB" with two.
 * @param {number} bytes
 * @param {string} locale
 */
export function binarySize(bytes, locale) {
  const number = (/** @type {number} */ n, /** @type {number} */ digits) =>
    new Intl.NumberFormat(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(n);
  if (bytes < KIB) return `${number(bytes, 0)} B`;
  if (bytes < KIB * KIB) return `${number(Math.round(bytes / KIB), 0)} KB`;
  if (bytes < KIB * KIB * KIB) return `${number(bytes / KIB / KIB, 1)} MB`;
  return `${number(bytes / KIB / KIB / KIB, 2)} GB`;
}

/**
 * Persons as "Name <address>", name or address, joined by ", ".
 * @param {Person[]} people
 */
export function personsText(people) {
  return people
    .map((p) => {
      const name = p.name.trim();
      const address = p.address.trim();
      return name && address ? `${name} <${address}>` : name || address;
    })
    .filter(Boolean)
    .join(', ');
}

/**
 * A date with a short time in the page language: "full" for the pane and the
 * printout, "short" for list rows; "–" for 0; the ISO date when the language
 * cannot format it.
 * @param {number} ms
 * @param {string} locale
 * @param {'full' | 'short'} [style]
 */
export function messageDate(ms, locale, style = 'full') {
  if (!ms) return '–';
  try {
    return new Intl.DateTimeFormat(locale, { dateStyle: style, timeStyle: 'short' }).format(new Date(ms));
  } catch {
    return new Date(ms).toISOString().slice(0, 10);
  }
}

/**
 * The name an attachment is saved under.
 * @param {string} name
 */
export function attachmentFileName(name) {
  const clean = [...name.replace(UNSAFE_NAME_CHARS, '_')].slice(0, ATTACHMENT_NAME_MAX).join('');
  return clean || 'attachment';
}

/** @param {number} n */
const two = (n) => String(n).padStart(2, '0');

/**
 * The name a message source is saved under: subject and local date, or the
 * fallback word and the date; ".eml" appended.
 * @param {string} subject
 * @param {number} date ms, 0 when unknown
 * @param {string} fallback the translated "viewer.sourceFileBase"
 */
export function sourceFileName(subject, date, fallback) {
  const cleanSubject = subject.replace(UNSAFE_NAME_CHARS, ' ').replace(/\s+/g, ' ').trim();
  const d = new Date(date);
  const day = date ? `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}` : '';
  const joined = [cleanSubject || (day ? fallback : ''), day].filter(Boolean).join(' ');
  const cut = [...joined]
    .slice(0, SOURCE_NAME_MAX)
    .join('')
    .replace(/^[. ]+|[. ]+$/g, '');
  return `${cut || fallback}.eml`;
}

/**
 * Escapes text for HTML.
 * @param {string} value
 */
export function escapeHtml(value) {
  return value.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** An HTTP or HTTPS URL in plain text. */
const URL_IN_TEXT = /\bhttps?:\/\/[^\s<>"]+/gi;
/** Punctuation that ends a sentence rather than a URL. */
const TRAILING_PUNCTUATION = /[.,;:!?)\]}'"»]+$/;

/**
 * Plain text as HTML: escaped, every HTTP(S) URL (without trailing
 * punctuation) a link, line breaks kept (the caller shows it pre-wrapped).
 * @param {string} value
 */
export function plainTextHtml(value) {
  let out = '';
  let at = 0;
  for (const match of value.matchAll(URL_IN_TEXT)) {
    const start = match.index ?? 0;
    const url = match[0].replace(TRAILING_PUNCTUATION, '');
    out += escapeHtml(value.slice(at, start));
    out += `<a href="${escapeHtml(url)}" target="_blank" rel="noopener noreferrer nofollow">${escapeHtml(url)}</a>`;
    at = start + url.length;
  }
  return out + escapeHtml(value.slice(at));
}

/**
 * The read-error text without its name: the placeholder (in any quotes) and
 * a colon after it removed, the first letter made upper case.
 * @param {string} withName the translated "viewer.readError"
 */
export function unnamedReadError(withName) {
  const rest = withName
    .replace(/[\s\u00a0\u202f“”"«»„「」]*\{name\}[\s\u00a0\u202f“”"«»„「」]*:?/u, ' ')
    .replace(/\s+([.。])/gu, '$1')
    .trim();
  return rest.charAt(0).toLocaleUpperCase() + rest.slice(1);
}
