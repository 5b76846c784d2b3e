// @ts-check
// Content lines of vCard (RFC 2426) and iCalendar (RFC 5545): CR LF line
// ends, folding of long lines on UTF-8 character boundaries, TEXT escaping.

/** Octets of the first line before folding. */
const FIRST_LINE_OCTETS = 75;
/** Octets of each continuation line after its leading space. */
const NEXT_LINE_OCTETS = 74;

const encoder = new TextEncoder();

/**
 * Folds one content line: after 75 octets, then every 74, never inside a
 * UTF-8 character (RFC 5545 section 3.1).
 * @param {string} line
 * @returns {string}
 */
export function foldLine(line) {
  if (encoder.encode(line).length <= FIRST_LINE_OCTETS) return line;
  const parts = [];
  let current = '';
  let octets = 0;
  let limit = FIRST_LINE_OCTETS;
  for (const char of line) {
    const size = encoder.encode(char).length;
    if (octets + size > limit) {
      parts.push(current);
      current = '';
      octets = 0;
      limit = NEXT_LINE_OCTETS;
    }
    current += char;
    octets += size;
  }
  parts.push(current);
  return parts.join('\r\n ');
}

/**
 * Joins content lines, folded, each ending in CR LF.
 * @param {string[]} lines
 */
export function joinLines(lines) {
  return lines.map((line) => `${foldLine(line)}\r\n`).join('');
}

/**
 * A TEXT value: backslash, semicolon and comma escaped, line breaks as "\n".
 * @param {string | undefined} value
 */
export function escapeText(value) {
  return (value ?? '').replace(/[\\;,]/g, (c) => `\\${c}`).replace(/\r\n|\r|\n/g, '\\n');
}

/**
 * A single-token value (address, number, URL): control characters become
 * spaces, the value is trimmed.
 * @param {string | undefined} value
 */
export function singleToken(value) {
  // biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what it matches
  return (value ?? '').replace(/[\u0000-\u001f\u007f]/g, ' ').trim();
}

/**
 * A UTC time in the basic form without fractions: 20240307T101500Z.
 * @param {number} ms
 */
export function basicUtc(ms) {
  return new Date(ms)
    .toISOString()
    .replace(/\.\d{3}/, '')
    .replace(/[-:]/g, '');
}

/**
 * A local time (ms counted as if UTC) in the basic form without zone.
 * @param {number} ms
 */
export function basicLocal(ms) {
  return basicUtc(ms).slice(0, -1);
}

/**
 * A "YYYY-MM-DD" date in the basic form.
 * @param {string} date
 */
export function basicDate(date) {
  return date.replaceAll('-', '');
}

/**
 * Base64 of bytes, without line breaks (folding breaks the line later).
 * @param {Uint8Array} bytes
 */
export function base64(bytes) {
  let binary = '';
  const CHUNK = 0x8000;
  for (let at = 0; at < bytes.length; at += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(at, at + CHUNK));
  }
  return btoa(binary);
}

/**
 * The public 53-bit string hash "cyrb53", written as 14 hexadecimal digits.
 * @param {string} text
 */
export function cyrb53Hex(text) {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  const value = 4294967296 * (2097151 & h2) + (h1 >>> 0);
  return value.toString(16).padStart(14, '0');
}
