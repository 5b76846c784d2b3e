// @ts-check
// Contacts as vCard 3.0 (RFC 2426), one card per contact.
import { base64, basicUtc, escapeText, joinLines, singleToken } from './text-lines.js';

/** @typedef {import('../../records/types.js').Contact} Contact */

/** Product identifier written into every card and calendar. */
export const PRODID = '-//Quillbox//Outlook Extractor//DE';

/** vCard TEL types by phone type. */
const TEL_TYPES = { cell: 'CELL', work: 'WORK', home: 'HOME', fax: 'FAX', pager: 'PAGER', main: 'PREF', other: 'VOICE' };
/** vCard ADR types by address type. */
const ADR_TYPES = { work: 'WORK', home: 'HOME', other: 'POSTAL' };
/** vCard PHOTO types by MIME type. */
const PHOTO_TYPES = { 'image/jpeg': 'JPEG', 'image/png': 'PNG', 'image/gif': 'GIF' };

/**
 * The kind of an address from its label: "work", "home" or none.
 * @param {string | undefined} label
 * @returns {'work' | 'home' | ''}
 */
export function emailKind(label) {
  if (/work|business|office/i.test(label ?? '')) return 'work';
  if (/home|personal|private/i.test(label ?? '')) return 'home';
  return '';
}

/** @param {string | undefined} value */
const trimmed = (value) => (value ?? '').trim();

/**
 * The formatted name: display name, else the name parts, else company,
 * first address, first number, else "Unknown".
 * @param {Contact} c
 */
export function formattedName(c) {
  const parts = [c.prefix, c.firstName, c.middleName, c.lastName, c.suffix].map(trimmed).filter(Boolean).join(' ');
  return (
    trimmed(c.displayName) ||
    parts ||
    trimmed(c.company) ||
    singleToken(c.emails[0]?.address) ||
    singleToken(c.phones[0]?.number) ||
    'Unknown'
  );
}

/**
 * @param {Contact} c
 * @param {number} exportTime
 * @returns {string[]}
 */
function cardLines(c, exportTime) {
  const lines = ['BEGIN:VCARD', 'VERSION:3.0', `PRODID:${PRODID}`];
  lines.push(`N:${[c.lastName, c.firstName, c.middleName, c.prefix, c.suffix].map((v) => escapeText(trimmed(v))).join(';')}`);
  lines.push(`FN:${escapeText(formattedName(c))}`);
  if (trimmed(c.nickname)) lines.push(`NICKNAME:${escapeText(trimmed(c.nickname))}`);
  if (trimmed(c.company) || trimmed(c.department)) {
    lines.push(`ORG:${escapeText(trimmed(c.company))}${trimmed(c.department) ? `;${escapeText(trimmed(c.department))}` : ''}`);
  }
  if (trimmed(c.jobTitle)) lines.push(`TITLE:${escapeText(trimmed(c.jobTitle))}`);
  for (const email of c.emails) {
    const kind = emailKind(email.label);
    const type = kind === 'work' ? 'INTERNET,WORK' : kind === 'home' ? 'INTERNET,HOME' : 'INTERNET';
    const address = singleToken(email.address);
    if (address) lines.push(`EMAIL;TYPE=${type}:${address}`);
  }
  for (const phone of c.phones) {
    const number = singleToken(phone.number);
    if (number) lines.push(`TEL;TYPE=${TEL_TYPES[phone.type] ?? 'VOICE'}:${number}`);
  }
  for (const a of c.addresses) {
    const fields = [a.street, a.city, a.region, a.postalCode, a.country].map(trimmed);
    if (fields.some(Boolean)) lines.push(`ADR;TYPE=${ADR_TYPES[a.type] ?? 'POSTAL'}:;;${fields.map(escapeText).join(';')}`);
  }
  for (const url of c.urls) if (singleToken(url)) lines.push(`URL:${singleToken(url)}`);
  if (trimmed(c.birthday)) lines.push(`BDAY:${singleToken(c.birthday)}`);
  if (trimmed(c.anniversary)) lines.push(`X-ANNIVERSARY:${singleToken(c.anniversary)}`);
  if (trimmed(c.notes)) lines.push(`NOTE:${escapeText(c.notes)}`);
  if (c.categories.length > 0) lines.push(`CATEGORIES:${c.categories.map(escapeText).join(',')}`);
  if (c.photo && c.photo.bytes.length > 0) {
    const type = PHOTO_TYPES[/** @type {keyof typeof PHOTO_TYPES} */ (c.photo.mime.toLowerCase())] ?? 'JPEG';
    lines.push(`PHOTO;ENCODING=b;TYPE=${type}:${base64(c.photo.bytes)}`);
  }
  lines.push(`REV:${basicUtc(exportTime)}`, 'END:VCARD');
  return lines;
}

/**
 * The .vcf text of contacts.
 * @param {Contact[]} contacts
 * @param {number} exportTime ms
 */
export function writeVcard(contacts, exportTime) {
  return contacts.map((c) => joinLines(cardLines(c, exportTime))).join('');
}
