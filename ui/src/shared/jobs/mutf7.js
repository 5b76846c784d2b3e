// @ts-check
// IMAP folder names in modified UTF-7 (RFC 3501 section 5.1.3): "&" starts a
// group of modified base64 (with "," for "/") that encodes UTF-16, ended by
// "-"; "&-" is a plain "&". A group that cannot be decoded stays as it is.

/** The modified base64 alphabet, its position being the value. */
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,';

/** A surrogate without its partner. */
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

/**
 * @param {string} group the characters between "&" and "-"
 * @returns {string | null} the decoded text, or null when the group is broken
 */
function decodeGroup(group) {
  let bits = 0;
  let width = 0;
  /** @type {number[]} */
  const units = [];
  for (const char of group) {
    const value = ALPHABET.indexOf(char);
    if (value < 0) return null;
    bits = (bits << 6) | value;
    width += 6;
    if (width >= 16) {
      width -= 16;
      units.push((bits >> width) & 0xffff);
      bits &= (1 << width) - 1;
    }
  }
  // Left-over bits are padding and must be zero (RFC 2152).
  if (units.length === 0 || bits !== 0) return null;
  const text = String.fromCharCode(...units);
  // A lone surrogate means a cut or corrupt group.
  return LONE_SURROGATE.test(text) ? null : text;
}

/**
 * @param {string} name a folder name as the server sends it
 * @returns {string} the name for display
 */
export function decodeFolderName(name) {
  return name.replace(/&([^-]*)-/g, (whole, group) => {
    if (group === '') return '&';
    return decodeGroup(group) ?? whole;
  });
}
