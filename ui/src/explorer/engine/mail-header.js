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

const ENCODED_WORD = /=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=/g;

/**
 * Decodes RFC 2047 encoded words. White space between two adjacent words
 * goes, and adjacent words of one charset are decoded as one run of bytes, so
 * a character that a sender split across two words comes out whole (as mail
 * readers do); a word that cannot be decoded stays as written.
 * @param {string} value
 */
export function decodeEncodedWords(value) {
  if (!value.includes('=?')) return value;
  let out = '';
  /** @type {{charset: string, bytes: Uint8Array[]} | null} the run of decoded words not yet written */
  let run = null;
  const flush = () => {
    if (run) out += decodeCharset(concatBytes(run.bytes), run.charset);
    run = null;
  };
  let last = 0;
  for (const word of value.matchAll(ENCODED_WORD)) {
    const [whole, label, encoding, payload] = word;
    const between = value.slice(last, word.index);
    last = /** @type {number} */ (word.index) + whole.length;
    const bytes = encoding.toUpperCase() === 'B' ? base64ToBytes(payload) : qToBytes(payload);
    // RFC 2231 section 5: a language may follow the charset after "*".
    const charset = label.split('*')[0].toLowerCase();
    const adjacent = run !== null && /^\s*$/.test(between);
    if (bytes !== null && adjacent && run?.charset === charset) {
      run.bytes.push(bytes);
      continue;
    }
    flush();
    if (!adjacent) out += between;
    if (bytes === null) out += whole;
    else run = { charset, bytes: [bytes] };
  }
  flush();
  return out + value.slice(last);
}

/** @param {Uint8Array[]} parts */
function concatBytes(parts) {
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** @typedef {{name: string, address: string}} Mailbox */

/**
 * @typedef {{kind: 'word', text: string} | {kind: 'angle', text: string} | {kind: ',' | ':' | ';'}} AddressToken
 */

/** An atom: up to white space or a character that starts another token (an unclosed quote is text). */
const ATOM_AT = /[^\s][^\s"(<,:;]*/y;
const ENCODED_WORD_AT = new RegExp(ENCODED_WORD.source, 'y');
/** A quoted string; one that is never closed is read as ordinary text. */
const QUOTED_STRING_AT = /"(?:[^"\\]|\\[\s\S])*"/y;

/** The match of a sticky pattern at `at`, or null. @param {RegExp} pattern @param {string} text @param {number} at */
function stickyMatch(pattern, text, at) {
  pattern.lastIndex = at;
  return pattern.exec(text)?.[0] ?? null;
}

/**
 * The tokens of an address header: words (atoms, quoted strings with their
 * escapes resolved, an encoded word as one atom), angle addresses and the
 * separators; comments and white space go.
 * @param {string} value
 * @returns {AddressToken[]}
 */
function addressTokens(value) {
  /** @type {AddressToken[]} */
  const tokens = [];
  let at = 0;
  while (at < value.length) {
    const c = value[at];
    const quoted = c === '"' ? stickyMatch(QUOTED_STRING_AT, value, at) : null;
    if (/\s/.test(c)) at++;
    else if (c === ',' || c === ':' || c === ';') {
      tokens.push({ kind: c });
      at++;
    } else if (quoted) {
      tokens.push({ kind: 'word', text: quoted.slice(1, -1).replace(/\\([\s\S])/g, '$1') });
      at += quoted.length;
    } else if (c === '(') {
      // A comment, which may nest and hold escaped characters.
      let depth = 0;
      for (; at < value.length; at++) {
        if (value[at] === '\\') at++;
        else if (value[at] === '(') depth++;
        else if (value[at] === ')' && --depth === 0) break;
      }
      at++;
    } else if (c === '<') {
      const close = value.indexOf('>', at);
      const end = close < 0 ? value.length : close;
      // The address without comments and folding white space.
      tokens.push({ kind: 'angle', text: value.slice(at + 1, end).replace(/\([^()]*\)|\s+/g, '') });
      at = end + 1;
    } else {
      const word = stickyMatch(ENCODED_WORD_AT, value, at) ?? /** @type {string} */ (stickyMatch(ATOM_AT, value, at));
      tokens.push({ kind: 'word', text: word });
      at += word.length;
    }
  }
  return tokens;
}

/**
 * One mailbox from its words and angle address: "phrase <address>" gives
 * the phrase, encoded words decoded, as the name; without angle brackets the
 * first word with an at sign is the address (the name stays empty), or, with
 * none, the whole text.
 * @param {string[]} words
 * @param {string | null} angle
 * @returns {Mailbox | null}
 */
function mailbox(words, angle) {
  const text = (/** @type {string} */ joined) => decodeEncodedWords(joined).replace(/\s+/g, ' ').trim();
  if (angle !== null) return { name: text(words.join(' ')), address: angle };
  if (words.length === 0) return null;
  const address = words.find((word) => word.includes('@'));
  return { name: '', address: address ?? text(words.join(' ')) };
}

/**
 * The mailboxes of an address header (RFC 5322 section 3.4): a list of
 * mailboxes and groups ("name: members;"), groups opened into their members,
 * so an empty group ("undisclosed-recipients:;") gives none.
 * @param {string} value the header value, encoded words not yet decoded
 * @returns {Mailbox[]}
 */
export function parseAddressList(value) {
  /** @type {Mailbox[]} */
  const out = [];
  /** @type {string[]} */
  let words = [];
  /** @type {string | null} */
  let angle = null;
  let inGroup = false;
  const finish = () => {
    const entry = mailbox(words, angle);
    if (entry) out.push(entry);
    words = [];
    angle = null;
  };
  for (const token of addressTokens(value)) {
    if (token.kind === 'word') words.push(token.text);
    else if (token.kind === 'angle') angle = token.text;
    else if (token.kind === ':' && !inGroup && angle === null && !words.some((word) => word.includes('@'))) {
      // The words so far name a group; its members follow.
      inGroup = true;
      words = [];
    } else if (token.kind === ',' || token.kind === ';') {
      finish();
      if (token.kind === ';') inGroup = false;
    }
  }
  finish();
  return out;
}

/**
 * The list's recipient text: the first mailbox's name (or address), then a
 * space, "+" and the number of further mailboxes.
 * @param {string} value an address header, encoded words not yet decoded
 */
export function recipientSummary(value) {
  const [first, ...others] = parseAddressList(value);
  if (!first) return '';
  const shown = first.name || first.address;
  return others.length > 0 ? `${shown} +${others.length}` : shown;
}

const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
/** Obsolete zone names of RFC 5322 section 4.3, in minutes east of UTC. */
const ZONES = /** @type {Record<string, number>} */ ({
  ut: 0,
  gmt: 0,
  z: 0,
  utc: 0,
  est: -300,
  edt: -240,
  cst: -360,
  cdt: -300,
  mst: -420,
  mdt: -360,
  pst: -480,
  pdt: -420,
});
const ZONE = '([+-]\\d{4}|[A-Za-z]{1,5})';
const TIME = '(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?';
const WEEKDAY = '(?:[A-Za-z]+\\s*,?\\s*)?';
/** RFC 5322: [weekday,] day month year time [zone]. */
const RFC_DATE = new RegExp(`^\\s*${WEEKDAY}(\\d{1,2})\\s*[-\\s]\\s*([A-Za-z]{3,})\\.?\\s*[-\\s]\\s*(\\d{2,4})\\s+${TIME}(?:\\s*${ZONE})?`);
/** C's asctime, as some mailers write it: [weekday] month day time [zone] year [zone]. */
const ASCTIME_DATE = new RegExp(`^\\s*${WEEKDAY}([A-Za-z]{3,})\\.?\\s+(\\d{1,2})\\s+${TIME}\\s+(?:${ZONE}\\s+)?(\\d{4})(?:\\s+${ZONE})?`);

/** @typedef {{day: string, month: string, year: string, hour: string, minute: string, second?: string, zone?: string}} DateParts */

/**
 * The parts of a date in either form, as texts, after a trailing comment.
 * @param {string} value
 * @returns {DateParts | null}
 */
export function datePartsByPattern(value) {
  return dateParts(value.replace(/\s*\([^()]*\)\s*$/, ''));
}

/** @param {string} text @param {number} at @param {number} count whether `count` digits stand at `at` */
function digitsAt(text, at, count) {
  for (let i = at; i < at + count; i++) {
    const code = text.charCodeAt(i);
    if (!(code >= 0x30 && code <= 0x39)) return false;
  }
  return true;
}

/** @param {string} text @param {number} at whether an ASCII letter stands at `at` */
function letterAt(text, at) {
  const code = text.charCodeAt(at) | 0x20;
  return code >= 0x61 && code <= 0x7a;
}

/**
 * The parts of a date written as mailers nearly always write it, "Mon, 2
 * Jan 2006 15:04:05 -0700" (without the weekday or with a comment in
 * parentheses after it, or not), read without a regular expression: the
 * parts datePartsByPattern gives it. Null for any other form.
 * @param {string} value
 * @returns {DateParts | null}
 */
export function commonDateParts(value) {
  let at = 0;
  if (letterAt(value, 0) && letterAt(value, 1) && letterAt(value, 2) && value.charCodeAt(3) === 0x2c && value.charCodeAt(4) === 0x20)
    at = 5;
  const dayLength = digitsAt(value, at, 2) ? 2 : digitsAt(value, at, 1) ? 1 : 0;
  if (dayLength === 0) return null;
  const month = at + dayLength + 1;
  const year = month + 4;
  const time = year + 5;
  const zone = time + 9;
  const end = zone + 5;
  if (
    value.charCodeAt(month - 1) !== 0x20 ||
    !letterAt(value, month) ||
    !letterAt(value, month + 1) ||
    !letterAt(value, month + 2) ||
    value.charCodeAt(year - 1) !== 0x20 ||
    !digitsAt(value, year, 4) ||
    value.charCodeAt(time - 1) !== 0x20 ||
    !digitsAt(value, time, 2) ||
    value.charCodeAt(time + 2) !== 0x3a ||
    !digitsAt(value, time + 3, 2) ||
    value.charCodeAt(time + 5) !== 0x3a ||
    !digitsAt(value, time + 6, 2) ||
    value.charCodeAt(zone - 1) !== 0x20 ||
    (value.charCodeAt(zone) !== 0x2b && value.charCodeAt(zone) !== 0x2d) ||
    !digitsAt(value, zone + 1, 4)
  ) {
    return null;
  }
  // Nothing after the zone but a comment without parentheses in it.
  if (value.length !== end) {
    if (value.charCodeAt(end) !== 0x20 || value.charCodeAt(end + 1) !== 0x28 || !value.endsWith(')')) return null;
    const comment = value.slice(end + 2, -1);
    if (comment.includes('(') || comment.includes(')')) return null;
  }
  return {
    day: value.slice(at, at + dayLength),
    month: value.slice(month, month + 3),
    year: value.slice(year, year + 4),
    hour: value.slice(time, time + 2),
    minute: value.slice(time + 3, time + 5),
    second: value.slice(time + 6, time + 8),
    zone: value.slice(zone, end),
  };
}

/**
 * The parts of a date in either form, as texts.
 * @param {string} text
 * @returns {DateParts | null}
 */
function dateParts(text) {
  const rfc = RFC_DATE.exec(text);
  if (rfc) return { day: rfc[1], month: rfc[2], year: rfc[3], hour: rfc[4], minute: rfc[5], second: rfc[6], zone: rfc[7] };
  const asctime = ASCTIME_DATE.exec(text);
  if (asctime) {
    return {
      month: asctime[1],
      day: asctime[2],
      hour: asctime[3],
      minute: asctime[4],
      second: asctime[5],
      year: asctime[7],
      zone: asctime[6] ?? asctime[8],
    };
  }
  return null;
}

/**
 * An RFC 5322 date (with the obsolete forms of section 4.3: two- and
 * three-digit years, zone names; and C's asctime form) in milliseconds, or 0
 * when it does not read or names no real day (30 February). A trailing
 * comment in parentheses is ignored; a missing zone counts as UTC.
 * @param {string | undefined} value
 */
export function parseMailDate(value) {
  if (!value) return 0;
  const parts = commonDateParts(value) ?? datePartsByPattern(value);
  if (!parts) return 0;
  const day = Number(parts.day);
  const month = MONTHS.indexOf(parts.month.slice(0, 3).toLowerCase());
  let year = Number(parts.year);
  if (parts.year.length === 2) year += year < 50 ? 2000 : 1900;
  else if (parts.year.length === 3) year += 1900;
  const hour = Number(parts.hour);
  const minute = Number(parts.minute);
  const second = parts.second === undefined ? 0 : Number(parts.second);
  if (month < 0 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60) return 0;
  let offset = 0;
  const zone = parts.zone;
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

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** @param {number} year @param {number} month 0-based */
function daysInMonth(year, month) {
  const leap = month === 1 && year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  return MONTH_DAYS[month] + (leap ? 1 : 0);
}

/**
 * @typedef {{from: string, fromAddress: string, to: string, subject: string, date: number,
 *   maybeAttachments: boolean}} ListHeader
 */

/** @typedef {'from' | 'to' | 'cc' | 'subject' | 'date' | 'contentType'} ListField */
/** @typedef {Record<ListField, string | undefined>} ListFields */
/** The header fields the list reads, lower-cased, and their keys in ListFields. */
const LIST_FIELD_KEYS = new Map(
  /** @type {Array<[string, ListField]>} */ ([
    ['from', 'from'],
    ['to', 'to'],
    ['cc', 'cc'],
    ['subject', 'subject'],
    ['date', 'date'],
    ['content-type', 'contentType'],
  ]),
);
const LIST_FIELD_NAMES = [...LIST_FIELD_KEYS.keys()];

/** @param {number} code whether String.prototype.trim removes this ASCII character */
const isAsciiTrimmed = (code) => code === 0x20 || (code >= 0x09 && code <= 0x0d);

/**
 * The list field the line [start, end) of a head begins, or null: its text
 * before the first colon, trimmed and lower-cased as listFields does.
 * A plain ASCII name is compared where it stands.
 * @param {string} text
 * @param {number} start
 * @param {number} end
 * @returns {ListField | null}
 */
function listFieldOf(text, start, end) {
  const colon = text.indexOf(':', start);
  if (colon <= start || colon >= end) return null;
  let from = start;
  let to = colon;
  while (from < to && isAsciiTrimmed(text.charCodeAt(from))) from++;
  while (to > from && isAsciiTrimmed(text.charCodeAt(to - 1))) to--;
  let ascii = true;
  for (let at = from; at < to && ascii; at++) ascii = text.charCodeAt(at) < 0x80;
  if (!ascii) return LIST_FIELD_KEYS.get(/** @type {any} */ (text.slice(from, to).trim().toLowerCase())) ?? null;
  next: for (let n = 0; n < LIST_FIELD_NAMES.length; n++) {
    const name = LIST_FIELD_NAMES[n];
    if (name.length !== to - from) continue;
    for (let i = 0; i < name.length; i++) {
      const code = text.charCodeAt(from + i);
      if ((code >= 0x41 && code <= 0x5a ? code | 0x20 : code) !== name.charCodeAt(i)) continue next;
    }
    return /** @type {ListField} */ (LIST_FIELD_KEYS.get(name));
  }
  return null;
}

/**
 * The list's fields of a head's text: lines unfolded (a line beginning with
 * white space continues the one before), names before the first colon
 * trimmed and lower-cased, values trimmed, the first occurrence of a name
 * winning, up to the first empty line. The other lines (Received,
 * DKIM-Signature and the like, most of a head) are not broken up.
 * @param {string} text
 * @returns {ListFields}
 */
function listFields(text) {
  /** @type {ListFields} */
  const fields = { from: undefined, to: undefined, cc: undefined, subject: undefined, date: undefined, contentType: undefined };
  /** @type {ListField | null} the field being read, when it is one of the list's not seen before */
  let field = null;
  let value = '';
  let at = 0;
  while (at < text.length) {
    let lf = text.indexOf('\n', at);
    if (lf < 0) lf = text.length;
    const end = lf > at && text.charCodeAt(lf - 1) === 0x0d ? lf - 1 : lf;
    if (end === at) break;
    const first = text.charCodeAt(at);
    if (first === 0x20 || first === 0x09) {
      if (field !== null) value = `${value.trim()} ${text.slice(at, end).trim()}`;
    } else {
      if (field !== null) fields[field] = value.trim();
      field = listFieldOf(text, at, end);
      if (field !== null && fields[field] !== undefined) field = null;
      if (field !== null) value = text.slice(text.indexOf(':', at) + 1, end);
    }
    at = lf + 1;
  }
  if (field !== null) fields[field] = value.trim();
  return fields;
}

/** Decodes the list's lines of a head once they are known to be ASCII. */
const asciiDecoder = new TextDecoder('utf-8');
/** The list's lines of the head being read, reused from head to head. */
let listLines = new Uint8Array(16 * 1024);

/**
 * Whether the line [start, end) of a head begins one of the list's fields,
 * read on the bytes: 1 when it does, 0 when not, -1 when its name is not
 * plain ASCII (then only its decoded text can tell).
 * @param {Uint8Array} bytes
 * @param {number} start
 * @param {number} end
 */
function listFieldByte(bytes, start, end) {
  let colon = start;
  while (colon < end && bytes[colon] !== 0x3a) colon++;
  if (colon === start || colon === end) return 0;
  let from = start;
  let to = colon;
  while (from < to && isAsciiTrimmed(bytes[from])) from++;
  while (to > from && isAsciiTrimmed(bytes[to - 1])) to--;
  for (let at = from; at < to; at++) if (bytes[at] >= 0x80) return -1;
  next: for (let n = 0; n < LIST_FIELD_NAMES.length; n++) {
    const name = LIST_FIELD_NAMES[n];
    if (name.length !== to - from) continue;
    for (let i = 0; i < name.length; i++) {
      const byte = bytes[from + i];
      if ((byte >= 0x41 && byte <= 0x5a ? byte | 0x20 : byte) !== name.charCodeAt(i)) continue next;
    }
    return 1;
  }
  return 0;
}

/**
 * The list's fields of a head as text, made from its bytes alone: each of
 * their lines with its folded continuation lines, in the order they came, up
 * to the first empty line; listFields reads the list's fields from it as
 * from the whole head. Only one string is made, however long the head (most
 * of a head is Received, DKIM-Signature and the like). Null when these lines
 * are not all ASCII, a line's name is not, or the head begins with a byte
 * order mark: then the decoding of the whole head decides.
 * @param {Uint8Array} bytes
 */
function listFieldBytes(bytes) {
  const length = bytes.length;
  if (length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return null;
  let kept = 0;
  let any = 0;
  let keeping = false;
  let at = 0;
  while (at < length) {
    let lf = bytes.indexOf(0x0a, at);
    if (lf < 0) lf = length;
    const end = lf > at && bytes[lf - 1] === 0x0d ? lf - 1 : lf;
    if (end === at) break;
    const first = bytes[at];
    if (first !== 0x20 && first !== 0x09) {
      const field = listFieldByte(bytes, at, end);
      if (field < 0) return null;
      keeping = field === 1;
    }
    const next = Math.min(lf + 1, length);
    if (keeping) {
      if (kept + next - at > listLines.length) {
        const larger = new Uint8Array(Math.max(2 * listLines.length, kept + next - at));
        larger.set(listLines.subarray(0, kept));
        listLines = larger;
      }
      for (let i = at; i < next; i++) {
        const byte = bytes[i];
        any |= byte;
        listLines[kept++] = byte;
      }
    }
    at = next;
  }
  return any < 0x80 ? asciiDecoder.decode(listLines.subarray(0, kept)) : null;
}

/**
 * The list's sender texts of a From header: the senders' names (or
 * addresses), and the first sender's address.
 * @param {string} value
 * @returns {[string, string]}
 */
function senderText(value) {
  const senders = parseAddressList(value);
  return [senders.map((sender) => sender.name || sender.address).join(', '), senders[0]?.address ?? ''];
}

/** Header values read lately, with what the list makes of them, at most this many each. */
const REMEMBERED_VALUES = 4096;
/** @type {Map<string, [string, string]>} */
const senderTexts = new Map();
/** @type {Map<string, string>} */
const recipientTexts = new Map();

/**
 * What `read` makes of `value`, remembered: the senders and recipients of a
 * mailbox repeat, and reading an address list costs more than looking it up.
 * @template T
 * @param {Map<string, T>} known
 * @param {string} value
 * @param {(value: string) => T} read
 * @returns {T}
 */
function remembered(known, value, read) {
  let result = known.get(value);
  if (result === undefined) {
    result = read(value);
    if (known.size >= REMEMBERED_VALUES) known.clear();
    known.set(value, result);
  }
  return result;
}

/**
 * The list fields of a message from its raw header bytes.
 * @param {Uint8Array} bytes the head of the message, up to its first empty line or more
 * @returns {ListHeader}
 */
export function listHeaderFromBytes(bytes) {
  const fields = listFields(listFieldBytes(bytes) ?? decodeHeaderBytes(bytes));
  const sender = remembered(senderTexts, fields.from ?? '', senderText);
  return {
    from: sender[0],
    fromAddress: sender[1],
    to: remembered(recipientTexts, fields.to ?? fields.cc ?? '', recipientSummary),
    subject: decodeEncodedWords(fields.subject ?? ''),
    date: parseMailDate(fields.date),
    maybeAttachments: /^multipart\/(mixed|report)/.test((fields.contentType ?? '').toLowerCase()),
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
