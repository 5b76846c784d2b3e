// @ts-check
// Notes as a ZIP of text files, one per note, deflated.
import { zipSync } from 'fflate';

/** @typedef {import('../../records/types.js').Note} Note */

/** Longest note file name before ".txt". */
const NAME_MAX = 80;
/** Names Windows reserves for devices. */
const DEVICE_NAME = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])$/i;

/**
 * The file name of a note, without collisions handled.
 * @param {Note} note
 */
export function noteBaseName(note) {
  const source = note.title.trim() || (note.body.split(/\r\n|\r|\n/).find((line) => line.trim() !== '') ?? '');
  let name = source
    // biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what it matches
    .replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '_')
    .replace(/\s+/g, ' ')
    .trim();
  name = [...name].slice(0, NAME_MAX).join('');
  name = name.replace(/^[. _]+/, '').replace(/[. ]+$/, '');
  if (name === '') name = 'Note';
  if (DEVICE_NAME.test(name)) name += '_';
  return name;
}

/**
 * Names for all notes: a name already used (case ignored) gets " (2)", " (3)" …
 * @param {Note[]} notes
 */
export function noteFileNames(notes) {
  const used = new Set();
  return notes.map((note) => {
    const base = noteBaseName(note);
    let name = `${base}.txt`;
    for (let n = 2; used.has(name.toLowerCase()); n++) name = `${base} (${n}).txt`;
    used.add(name.toLowerCase());
    return name;
  });
}

/** @param {number} n */
const two = (n) => String(n).padStart(2, '0');

/**
 * A local time written as "YYYY-MM-DD HH:MM".
 * @param {number} ms
 */
function localStamp(ms) {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/**
 * The ZIP bytes of notes.
 * @param {Note[]} notes
 */
export function writeNotesZip(notes) {
  const names = noteFileNames(notes);
  const encoder = new TextEncoder();
  /** @type {import('fflate').Zippable} */
  const files = {};
  notes.forEach((note, index) => {
    const time = note.modified ?? note.created;
    const text = (time !== undefined ? `${localStamp(time)}\n\n` : '') + note.body;
    const bytes = encoder.encode(text.replace(/\r\n|\r|\n/g, '\r\n'));
    const year = time !== undefined ? new Date(time).getFullYear() : 0;
    files[names[index]] = [bytes, year >= 1980 && year <= 2099 ? { level: 6, mtime: time } : { level: 6 }];
  });
  return zipSync(files);
}
