// @ts-check
// What the contacts and calendar view writes for its entries and warnings,
// and the export files it builds from a result.
import { text } from '../../shared/i18n/lookup.js';
import { writeGoogleCsv, writeOutlookCsv } from './exports/contacts-csv.js';
import { EXPORT_TYPES, exportBaseName } from './exports/export-files.js';
import { writeCalendar } from './exports/icalendar.js';
import { writeNotesZip } from './exports/notes-zip.js';
import { writeVcard } from './exports/vcard.js';

/** @typedef {import('../records/types.js').RecordsResult} RecordsResult */
/** @typedef {import('../records/types.js').Contact} Contact */
/** @typedef {'vcf' | 'csv-google' | 'csv-outlook' | 'events' | 'tasks' | 'notes'} ExportKind */

/**
 * The name shown for a contact.
 * @param {Contact} c
 * @param {string} noName the translated "extractor.noName"
 */
export function contactShownName(c, noName) {
  const parts = [c.prefix, c.firstName, c.middleName, c.lastName, c.suffix]
    .map((v) => (v ?? '').trim())
    .filter(Boolean)
    .join(' ');
  return c.displayName.trim() || parts || (c.company ?? '').trim() || c.emails[0]?.address || noName;
}

/**
 * One line per warning code, counts of equal codes added, singular or plural
 * by the language's rules.
 * @param {string[]} warnings "code:count" entries
 * @param {string} locale
 */
export function warningLines(warnings, locale) {
  /** @type {Map<string, number>} */
  const counts = new Map();
  for (const w of warnings) {
    const at = w.lastIndexOf(':');
    const code = at > 0 ? w.slice(0, at) : w;
    const n = at > 0 ? Number(w.slice(at + 1)) || 1 : 1;
    counts.set(code, (counts.get(code) ?? 0) + n);
  }
  const plural = new Intl.PluralRules(locale);
  return [...counts].map(([code, count]) => {
    const key = `extractor.warnings.${code}.${plural.select(count) === 'one' ? 'one' : 'other'}`;
    const found = text(key, locale, { count });
    return found === key ? text('extractor.warningGeneric', locale) : found;
  });
}

/**
 * An export file of a result.
 * @param {RecordsResult} result
 * @param {ExportKind} kind
 * @param {{locale: string, exportTime: number, tasksWithEvents?: boolean}} options
 * @returns {{name: string, type: string, bytes: Uint8Array, count: number}}
 */
export function buildExport(result, kind, { locale, exportTime, tasksWithEvents = false }) {
  const word = (/** @type {string} */ w) => text(`extractor.fileWords.${w}`, locale);
  const base = exportBaseName(result.file.name, word('fallback'));
  const utf8 = (/** @type {string} */ s) => new TextEncoder().encode(s);
  switch (kind) {
    case 'vcf':
      return {
        name: `${base}-${word('contacts')}.vcf`,
        type: EXPORT_TYPES.vcf,
        bytes: utf8(writeVcard(result.contacts, exportTime)),
        count: result.contacts.length,
      };
    case 'csv-google':
      return {
        name: `${base}-${word('contacts')}-${word('google')}.csv`,
        type: EXPORT_TYPES.csv,
        bytes: utf8(writeGoogleCsv(result.contacts)),
        count: result.contacts.length,
      };
    case 'csv-outlook':
      return {
        name: `${base}-${word('contacts')}-${word('outlook')}.csv`,
        type: EXPORT_TYPES.csv,
        bytes: utf8(writeOutlookCsv(result.contacts)),
        count: result.contacts.length,
      };
    case 'events': {
      const tasks = tasksWithEvents ? result.tasks : [];
      const name = `${base}-${word(tasks.length > 0 ? 'eventsTasks' : 'events')}.ics`;
      return {
        name,
        type: EXPORT_TYPES.ics,
        bytes: utf8(writeCalendar({ events: result.events, tasks, exportTime })),
        count: result.events.length + tasks.length,
      };
    }
    case 'tasks':
      return {
        name: `${base}-${word('tasks')}.ics`,
        type: EXPORT_TYPES.ics,
        bytes: utf8(writeCalendar({ tasks: result.tasks, exportTime })),
        count: result.tasks.length,
      };
    default:
      return {
        name: `${base}-${word('notes')}.zip`,
        type: EXPORT_TYPES.zip,
        bytes: writeNotesZip(result.notes),
        count: result.notes.length,
      };
  }
}
