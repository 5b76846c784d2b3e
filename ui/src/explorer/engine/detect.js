// @ts-check
// Which reader a file gets, from its first bytes and its name; and the
// refusals of Outlook files this program does not read.
import { hasLaterSeparator, isSeparatorLine } from '../formats/mbox.js';
import { latin1Text } from './mail-header.js';

/** Bytes of a file's start that detection looks at. */
export const DETECT_BYTES = 4096;
/** Bytes searched for header names of a bare message. */
const HEADER_SCAN_BYTES = 2048;

const COMPOUND_FILE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const HEADER_LINE = /(?:^|\n)(?:received|from|to|subject|date|message-id|mime-version|return-path|delivered-to|content-type):/i;

/** @param {Uint8Array} head @param {number[]} signature @param {number} [at] */
function startsWith(head, signature, at = 0) {
  return signature.every((byte, i) => head[at + i] === byte);
}

/** @param {string} name @param {string[]} extensions */
function nameEndsIn(name, extensions) {
  const lower = name.toLowerCase();
  return extensions.some((ext) => lower.endsWith(ext));
}

/** @param {Uint8Array} head */
export function looksLikeZip(head) {
  return startsWith(head, [0x50, 0x4b, 0x03, 0x04]);
}

/**
 * @typedef {{format: import('./reader-interface.js').MailFormat} |
 *   {refusal: import('./reader-interface.js').RefusalReason}} Detection
 */

/**
 * Detects a file's format from its first bytes (up to DETECT_BYTES) and name.
 * `isOlmZip` looks into a ZIP's directory for an Outlook for Mac export; it
 * is asked only when nothing else matched. A file named .eml that begins
 * with an MBOX separator line is read further: with no second separator it
 * is the single message it was saved as.
 * @param {Uint8Array} head
 * @param {import('./reader-interface.js').ByteSource} file
 * @param {() => Promise<boolean>} [isOlmZip]
 * @returns {Promise<Detection>}
 */
export async function detectFormat(head, file, isOlmZip) {
  const { name } = file;
  if (startsWith(head, COMPOUND_FILE)) return { format: 'msg' };
  if (startsWith(head, [0x21, 0x42, 0x44, 0x4e])) {
    const ost = nameEndsIn(name, ['.ost']) || (head[8] === 0x53 && head[9] === 0x4f);
    return { format: ost ? 'ost' : 'pst' };
  }
  if (nameEndsIn(name, ['.olm']) && looksLikeZip(head)) return { format: 'olm' };
  if (isSeparatorLine(head, 0, Math.min(head.length, DETECT_BYTES))) {
    return { format: nameEndsIn(name, ['.eml']) && !(await hasLaterSeparator(file)) ? 'eml' : 'mbox' };
  }
  if (nameEndsIn(name, ['.eml'])) return { format: 'eml' };
  if (HEADER_LINE.test(latin1Text(head, 0, Math.min(head.length, HEADER_SCAN_BYTES)))) return { format: 'eml' };
  const outlookName = nameEndsIn(name, ['.pst', '.ost', '.olm']);
  if (looksLikeZip(head) && !outlookName && isOlmZip) {
    try {
      if (await isOlmZip()) return { format: 'olm' };
    } catch {
      // An unreadable ZIP is simply no OLM export.
    }
  }
  return { refusal: outlookName ? 'read' : 'unsupported' };
}

/**
 * Checks a PST or OST file's header before it is opened: the older ANSI
 * format and high encryption are refused by name, anything else unknown as
 * a damaged file. Null when the file can be opened.
 * @param {Uint8Array} head at least the first 514 bytes when the file has them
 * @returns {import('./reader-interface.js').RefusalReason | null}
 */
export function outlookHeaderRefusal(head) {
  if (head.length < 514) return 'read';
  const version = head[10] | (head[11] << 8);
  if (version === 14 || version === 15) return 'outlook-ansi';
  if (version !== 23 && version !== 36) return 'read';
  if (head[513] === 2) return 'outlook-encrypted';
  return null;
}
