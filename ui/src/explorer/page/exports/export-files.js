// @ts-check
// Names and types of the files the contacts and calendar view saves.

/** Longest base name. */
const BASE_MAX = 60;

/**
 * The base of export names from an Outlook file's name: without an
 * extension of 1 to 5 letters or digits, lower-cased, other characters as
 * "-", cut to 60 characters; the fallback word when nothing is left.
 * @param {string} fileName
 * @param {string} fallback
 */
export function exportBaseName(fileName, fallback) {
  const base = fileName
    .replace(/\.[\p{L}\p{N}]{1,5}$/u, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, '-')
    .replace(/^-+|-+$/g, '');
  const cut = [...base].slice(0, BASE_MAX).join('').replace(/-+$/, '');
  return cut || fallback;
}

/** MIME types of the export files. */
export const EXPORT_TYPES = {
  vcf: 'text/vcard;charset=utf-8',
  csv: 'text/csv;charset=utf-8',
  ics: 'text/calendar;charset=utf-8',
  zip: 'application/zip',
};
