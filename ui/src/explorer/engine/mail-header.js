// @ts-check
// The few header fields the message list needs, taken cheaply from a
// message's raw header bytes (RFC 5322 with RFC 2047 encoded words), without
// parsing the whole message. Bad bytes never fail: they fall back to
// Windows-1252, unknown charsets to UTF-8, unreadable dates to 0.
import { decodeCodePage } from '../outlook/code-pages.js';

const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

/**
 * Bytes [start, end) as Latin-1 text, one character per byte.
 * @param {Uint8Array} bytes
 * @param {number} [start]
 * @param {number} [end]
 */
export function latin1Text(bytes, start = 0, end = bytes.length) {
  let text = '';
  for (let at = start; at < end; at += 4096) {
    text += String.fromCharCode.apply(null, /** @type {any} */ (bytes.subarray(at, Math.min(end, at + 4096))));
  }
  return text;
}

/**
 * Bytes as Windows-1252 text.
 * @param {Uint8Array} bytes
 */
export function decodeWindows1252(bytes) {
  return decodeCodePage(bytes, 1252);
}

/** @type {Map<string, TextDecoder | null>} */
const decoders = new Map();

/**
 * Bytes as text: UTF-8 when they are valid UTF-8, else Windows-1252.
 * @param {Uint8Array} bytes
 */
export function decodeHeaderBytes(bytes) {
  try {
    return strictUtf8.decode(bytes);
  } catch {
    return decodeWindows1252(bytes);
  }
}

/**
 * A decoder for a charset label, or null when the platform does not know it.
 * @param {string} label
 */
export function decoderFor(label) {
  const key = label.trim().toLowerCase();
  let decoder = decoders.get(key);
  if (decoder === undefined) {
    try {
      decoder = new TextDecoder(key);
    } catch {
      decoder = null;
    }
    if (decoders.size < 64) decoders.set(key, decoder);
  }
  return decoder;
}

/**
 * Bytes as text in the named charset, UTF-8 when it is unknown.
 * @param {Uint8Array} bytes
 * @param {string} charset
 */
export function decodeCharset(bytes, charset) {
  const decoder = decoderFor(charset) ?? /** @type {TextDecoder} */ (decoderFor('utf-8'));
  return decoder.encoding === 'windows-1252' ? decodeWindows1252(bytes) : decoder.decode(bytes);
}

/**
 * Base64 to bytes; null when it is not Base64. White space is ignored and
 * missing padding is accepted.
 * @param {string} text
 */
export function base64ToBytes(text) {
  const clean = text.replace(/[\s]+/g, '');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(clean)) return null;
  const bare = clean.replace(/=+$/, '');
  if (bare.length % 4 === 1) return null;
  let binary;
  try {
    binary = atob(bare + '='.repeat((4 - (bare.length % 4)) % 4));
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const utf8Encoder = new TextEncoder();

/** @param {number} code a character code @returns {number} its hexadecimal value, or -1 */
function hexValue(code) {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  if (code >= 0x41 && code <= 0x46) return code - 0x37;
  if (code >= 0x61 && code <= 0x66) return code - 0x57;
  return -1;
}

/**
 * The "Q" encoding of RFC 2047 section 4.2 to bytes.
 * @param {string} text
 */
function qToBytes(text) {
  /** @type {number[]} */
  const out = [];
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const high = code === 0x3d && i + 2 < text.length ? hexValue(text.charCodeAt(i + 1)) : -1;
    const low = high >= 0 ? hexValue(text.charCodeAt(i + 2)) : -1;
    if (code === 0x5f) out.push(0x20);
    else if (low >= 0) {
      out.push(high * 16 + low);
      i += 2;
    } else if (code < 0x80) out.push(code);
    else out.push(...utf8Encoder.encode(text[i]));
  }
  return new Uint8Array(out);
}

const ENCODED_WORD = /=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=/;
const ENCODED_WORDS = new RegExp(`${ENCODED_WORD.source}(?:\\s+(?=${ENCODED_WORD.source}))?`, 'g');

/**
 * Decodes RFC 2047 encoded words; white space between two adjacent words
 * goes, a word that cannot be decoded stays as written.
 * @param {string} value
 */
export function decodeEncodedWords(value) {
  if (!value.includes('=?')) return value;
  return value.replace(ENCODED_WORDS, (whole, charset, encoding, payload) => {
    const bytes = encoding.toUpperCase() === 'B' ? base64ToBytes(payload) : qToBytes(payload);
    if (bytes === null) return whole;
    // RFC 2231 section 5: a language may follow the charset after "*".
    return decodeCharset(bytes, charset.split('*')[0]);
  });
}

/**
 * Unfolds the header lines of a message's head, stopping at the first empty
 * line. Names are lower-cased, the first occurrence wins, values are trimmed.
 * @param {string} text
 * @returns {Map<string, string>}
 */
export function parseHeaderFields(text) {
  /** @type {Map<string, string>} */
  const fields = new Map();
  /** @type {{name: string, value: string} | null} */
  let current = null;
  const flush = () => {
    if (current && !fields.has(current.name)) fields.set(current.name, current.value.trim());
  };
  for (const rawLine of text.split('\n')) {
    const line = rawLine.endsWith('\r') ? rawLine.slice(0, -1) : rawLine;
    if (line === '') break;
    if (line[0] === ' ' || line[0] === '\t') {
      if (current) current.value = `${current.value.trim()} ${line.trim()}`;
      continue;
    }
    flush();
    const colon = line.indexOf(':');
    current = colon > 0 ? { name: line.slice(0, colon).trim().toLowerCase(), value: line.slice(colon + 1) } : null;
  }
  flush();
  return fields;
}

/**
 * One mailbox of an address header: `Name <address>`, a bare address, or
 * (when there is no at sign) the whole text as the address.
 * @param {string} value
 * @returns {{name: string, address: string}}
 */
export function parseMailbox(value) {
  const trimmed = value.trim();
  const angle = /^([^<]*)<([^<>]*)>\s*$/.exec(trimmed);
  if (angle) {
    let name = angle[1].trim();
    if (name.length >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.slice(1, -1);
    return { name: name.replace(/\\(.)/g, '$1').trim(), address: angle[2].trim() };
  }
  const bare = /[^\s<>,;"]*@[^\s<>,;"]*/.exec(trimmed);
  if (bare) return { name: '', address: bare[0] };
  return { name: '', address: trimmed };
}

/**
 * Splits an address list at the commas outside double quotes and angle
 * brackets; empty entries are dropped.
 * @param {string} value
 */
export function splitAddressList(value) {
  const parts = [];
  let quoted = false;
  let angle = 0;
  let start = 0;
  for (let i = 0; i < value.length; i++) {
    const c = value[i];
    if (c === '\\' && quoted) i++;
    else if (c === '"') quoted = !quoted;
    else if (!quoted && c === '<') angle++;
    else if (!quoted && c === '>' && angle > 0) angle--;
    else if (!quoted && angle === 0 && c === ',') {
      parts.push(value.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(value.slice(start));
  return parts.map((p) => p.trim()).filter((p) => p !== '');
}

/**
 * The list's recipient text: the first entry's name (or address), then a
 * space, "+" and the number of further entries.
 * @param {string} value a decoded address list
 */
export function recipientSummary(value) {
  const entries = splitAddressList(value);
  if (entries.length === 0) return '';
  const first = parseMailbox(entries[0]);
  const shown = first.name || first.address;
  return entries.length > 1 ? `${shown} +${entries.length - 1}` : shown;
}

const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
/** Obsolete zone names of RFC 5322 section 4.3, in minutes east of UTC. */
const ZONES = /** @type {Record<string, number>} */ ({
  ut: 0, gmt: 0, z: 0, utc: 0,
  est: -300, edt: -240, cst: -360, cdt: -300, mst: -420, mdt: -360, pst: -480, pdt: -420,
});
const DATE_PATTERN =
  /^\s*(?:[A-Za-z]+\s*,?\s*)?(\d{1,2})\s*[-\s]\s*([A-Za-z]{3,})\.?\s*[-\s]\s*(\d{2,4})\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?(?:\s*([+-]\d{4}|[A-Za-z]{1,5}))?/;

/**
 * An RFC 5322 date (with the obsolete forms of section 4.3: two- and
 * three-digit years, zone names) in milliseconds, or 0 when it does not read.
 * A trailing comment in parentheses is ignored; a missing zone counts as UTC.
 * @param {string | undefined} value
 */
export function parseMailDate(value) {
  if (!value) return 0;
  const text = value.replace(/\s*\([^()]*\)\s*$/, '');
  const m = DATE_PATTERN.exec(text);
  if (!m) return 0;
  const day = Number(m[1]);
  const month = MONTHS.indexOf(m[2].slice(0, 3).toLowerCase());
  let year = Number(m[3]);
  if (m[3].length === 2) year += year < 50 ? 2000 : 1900;
  else if (m[3].length === 3) year += 1900;
  const hour = Number(m[4]);
  const minute = Number(m[5]);
  const second = m[6] === undefined ? 0 : Number(m[6]);
  if (month < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return 0;
  let offset = 0;
  const zone = m[7];
  if (zone && /^[+-]\d{4}$/.test(zone)) {
    const hours = Number(zone.slice(1, 3));
    const minutes = Number(zone.slice(3, 5));
    if (minutes > 59) return 0;
    offset = (zone[0] === '-' ? -1 : 1) * (hours * 60 + minutes);
  } else if (zone) {
    // Military single letters are "-0000" by RFC 5322: unknown, read as UTC.
    offset = ZONES[zone.toLowerCase()] ?? 0;
  }
  const time = Date.UTC(year, month, day, hour, minute, Math.min(second, 59)) - offset * 60_000;
  return Number.isFinite(time) && time > 0 ? time : 0;
}

/**
 * @typedef {{from: string, fromAddress: string, to: string, subject: string, date: number,
 *   maybeAttachments: boolean}} ListHeader
 */

/**
 * The list fields of a message from its raw header bytes.
 * @param {Uint8Array} bytes the head of the message, up to its first empty line or more
 * @returns {ListHeader}
 */
export function listHeaderFromBytes(bytes) {
  const fields = parseHeaderFields(decodeHeaderBytes(bytes));
  const sender = parseMailbox(decodeEncodedWords(fields.get('from') ?? ''));
  const recipients = fields.get('to') ?? fields.get('cc') ?? '';
  return {
    from: sender.name || sender.address,
    fromAddress: sender.address,
    to: recipientSummary(decodeEncodedWords(recipients)),
    subject: decodeEncodedWords(fields.get('subject') ?? ''),
    date: parseMailDate(fields.get('date')),
    maybeAttachments: /^multipart\/(mixed|report)/.test((fields.get('content-type') ?? '').toLowerCase()),
  };
}

/**
 * Where the head of a message ends: the index just past the first empty line
 * (LF LF or LF CR LF), or `limit` when there is none before it.
 * @param {Uint8Array} bytes
 * @param {number} start
 * @param {number} limit
 */
export function headEnd(bytes, start, limit) {
  let at = start;
  if (bytes[at] === 0x0a) return at + 1;
  if (bytes[at] === 0x0d && bytes[at + 1] === 0x0a) return at + 2;
  while (at < limit) {
    const lf = bytes.indexOf(0x0a, at);
    if (lf < 0 || lf >= limit) return limit;
    if (bytes[lf + 1] === 0x0a && lf + 1 < limit) return lf + 2;
    if (bytes[lf + 1] === 0x0d && bytes[lf + 2] === 0x0a && lf + 2 < limit) return lf + 3;
    at = lf + 1;
  }
  return limit;
}
