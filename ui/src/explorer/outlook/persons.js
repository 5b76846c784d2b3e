// @ts-check
// People and subjects as Outlook stores them, turned into what the lists and
// the reading pane show: an SMTP address when there is one, the display name
// otherwise, and the MAPI subject prefix removed.

/** @typedef {{name: string, address: string}} Person */

/** An address of the form local part, at sign, domain, without spaces or angle brackets. */
const PLAIN_ADDRESS = /^[^\s@<>]+@[^\s@<>]+$/;

/**
 * True when the text is a plain e-mail address.
 * @param {string} address
 */
export function isPlainAddress(address) {
  return PLAIN_ADDRESS.test(address);
}

/**
 * A person from an Outlook display name, address type, address and SMTP
 * address. Exchange-internal addresses (type "EX") without an SMTP address
 * give no address; the person exists when a name or an address remains.
 * @param {unknown} name
 * @param {unknown} addressType
 * @param {unknown} address
 * @param {unknown} smtpAddress
 * @returns {Person | null}
 */
export function buildPerson(name, addressType, address, smtpAddress) {
  const smtp = text(smtpAddress).trim();
  const plain = text(address).trim();
  const type = text(addressType).trim();
  let chosen = '';
  if (smtp.includes('@')) chosen = smtp;
  else if (type === '' || type.toUpperCase() === 'SMTP') chosen = plain;
  if (!isPlainAddress(chosen)) chosen = '';
  const display = text(name).trim();
  if (!display && !chosen) return null;
  return { name: display || chosen, address: chosen };
}

/**
 * "first +N" from a list of names: the first with the number of the others.
 * @param {string[]} names
 */
export function shortNameList(names) {
  const list = names.map((name) => name.trim()).filter(Boolean);
  if (list.length === 0) return '';
  return list.length === 1 ? list[0] : `${list[0]} +${list.length - 1}`;
}

/**
 * Names of a display list ("a; b; c").
 * @param {unknown} display
 */
export function splitDisplayNames(display) {
  return text(display)
    .split(';')
    .map((name) => name.trim())
    .filter(Boolean);
}

/**
 * The subject without the two-character MAPI prefix that starts with U+0001.
 * @param {unknown} subject
 */
export function cleanSubject(subject) {
  const value = text(subject);
  return value.charCodeAt(0) === 1 ? value.slice(2) : value;
}

/**
 * A property value as text ('' for anything that is not a string).
 * @param {unknown} value
 */
export function text(value) {
  return typeof value === 'string' ? value : '';
}
