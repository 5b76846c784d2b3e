// @ts-check
// A stored Internet message (EML file, MBOX entry) made into the loaded
// message of the reading pane, through the MIME parser; and the pieces of
// stored bytes the source view shows.
import PostalMime, { addressParser } from 'postal-mime';
import { parseMailDate } from './mail-header.js';
import { searchText } from '../outlook/outlook-message.js';

/** @typedef {import('./reader-interface.js').MessageHeader} MessageHeader */
/** @typedef {import('./reader-interface.js').LoadedMessage} LoadedMessage */
/** @typedef {import('./reader-interface.js').Person} Person */
/** @typedef {import('./reader-interface.js').RawSource} RawSource */

const utf8 = new TextEncoder();

/**
 * Mailboxes of a parsed address header, groups opened into their members.
 * @param {import('postal-mime').Address[] | import('postal-mime').Address | undefined} list
 * @returns {Person[]}
 */
export function flattenAddresses(list) {
  if (!list) return [];
  const entries = Array.isArray(list) ? list : [list];
  /** @type {Person[]} */
  const out = [];
  for (const entry of entries) {
    if (entry.group) for (const member of entry.group) out.push({ name: member.name ?? '', address: member.address ?? '' });
    else out.push({ name: entry.name ?? '', address: entry.address ?? '' });
  }
  return out;
}

/**
 * The value of the first header of a name (lower case), if any.
 * @param {import('postal-mime').Email} email
 * @param {string} key
 */
function firstHeader(email, key) {
  return email.headers.find((header) => header.key === key)?.value;
}

/** @param {string | undefined} id */
function bareContentId(id) {
  if (!id) return undefined;
  const trimmed = id.trim().replace(/^<(.*)>$/, '$1');
  return trimmed === '' ? undefined : trimmed;
}

/**
 * Parses a message and builds what the reading pane shows. The list header
 * keeps what it has; only its empty fields are filled from the parse.
 * @param {Uint8Array} bytes
 * @param {MessageHeader} header
 * @returns {Promise<LoadedMessage>}
 */
export async function loadMimeMessage(bytes, header) {
  const email = await PostalMime.parse(bytes, { attachmentEncoding: 'arraybuffer' });
  // The parser keeps only the first sender of a From header; a message may name several.
  const fromHeader = firstHeader(email, 'from');
  const fromList = fromHeader ? flattenAddresses(addressParser(fromHeader)) : [];
  const sender = fromList[0];
  // The list's date rule, so an impossible date reads as none instead of rolling over.
  const parsedDate = parseMailDate(firstHeader(email, 'date'));
  const filled = { ...header };
  if (!filled.from && sender) filled.from = fromList.map((person) => person.name || person.address).join(', ');
  if (!filled.fromAddress && sender) filled.fromAddress = sender.address;
  if (!filled.subject && email.subject) filled.subject = email.subject;
  if (!filled.date && parsedDate > 0) filled.date = parsedDate;
  /** @type {LoadedMessage} */
  const loaded = {
    header: filled,
    fromList,
    toList: flattenAddresses(email.to),
    ccList: flattenAddresses(email.cc),
    attachments: email.attachments.map((part, index) => {
      const data =
        typeof part.content === 'string'
          ? utf8.encode(part.content)
          : part.content instanceof Uint8Array
            ? part.content
            : new Uint8Array(part.content);
      const contentId = bareContentId(part.contentId);
      return {
        name: part.filename || contentId || `attachment-${index + 1}`,
        mimeType: part.mimeType || 'application/octet-stream',
        size: data.length,
        ...(contentId ? { contentId } : {}),
        inline: Boolean(part.related) || (part.disposition === 'inline' && contentId !== undefined),
        data,
      };
    }),
  };
  if (email.html) loaded.html = email.html;
  if (email.text) loaded.text = email.text;
  return loaded;
}

/**
 * Cuts stored bytes at a limit for the source view, stepping back to the
 * start of a UTF-8 character so that the cut shows no broken character.
 * @param {Uint8Array} bytes
 * @param {number} limit
 * @returns {RawSource}
 */
export function cutSource(bytes, limit) {
  if (bytes.length <= limit) return { bytes, truncated: false, generated: false };
  let cut = Math.max(0, limit);
  while (cut > 0 && (bytes[cut] & 0xc0) === 0x80) cut--;
  return { bytes: bytes.slice(0, cut), truncated: true, generated: false };
}

/** Characters of a message's text kept for full-text search. */
export const INDEX_TEXT_LIMIT = 20_000;

/**
 * The text of a message as the full-text index gets it: the plain body, or
 * the HTML body without its style and script elements and tags; white space
 * collapsed, cut to INDEX_TEXT_LIMIT characters. (The Outlook readers index
 * by the same rule.)
 * @param {{text?: string, html?: string}} body
 */
export function indexText(body) {
  return searchText(body.text ?? '', body.html ?? '').slice(0, INDEX_TEXT_LIMIT);
}
