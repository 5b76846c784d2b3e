// @ts-check
// Reads one PST, OST or OLM file completely into its contacts, calendar
// events, tasks and notes, for the contacts and calendar view. The page runs
// it over a byte source that reads the file in pieces; it yields regularly and
// stops at the next read once aborted.
import { checkPstHeader, PstFile } from '../outlook/pst-file.js';
import { isTechnicalFolder, prop, TAG, walkFolders } from '../outlook/pst-reader.js';
import { text } from '../outlook/persons.js';
import { contactFromItem, eventFromItem, meetingKey, noteFromItem, taskFromItem } from './pst-records.js';
import { extractOlmRecords } from './olm-records.js';
import { finish, RecordsError, Warnings } from './types.js';

/** @typedef {import('./types.js').RecordsResult} RecordsResult */
/** @typedef {import('./types.js').CalendarEvent} CalendarEvent */
/** @typedef {import('../engine/reader-interface.js').ByteSource} ByteSource */
/** @typedef {{phase: 'open' | 'scan', fraction: number}} RecordsProgress */
/** @typedef {{progress?: (p: RecordsProgress) => void, aborted?: () => boolean}} RecordsOptions */

/** Largest piece read at once (16 MiB). */
export const READ_PIECE_BYTES = 16_777_216;
/** How long the work runs before it lets the page paint (ms). */
const YIELD_EVERY_MS = 50;
/** Items between progress reports. */
const PROGRESS_EVERY = 16;

/**
 * Lets the page run: a macrotask through MessageChannel where there is one
 * (timers are throttled in background pages), else a timer.
 * @returns {Promise<void>}
 */
export function yieldToPage() {
  if (typeof MessageChannel === 'function') {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
  }
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * A byte source that reads in pieces of at most 16 MiB and stops once aborted.
 * @param {ByteSource} source
 * @param {() => boolean} aborted
 * @returns {ByteSource}
 */
export function piecewiseSource(source, aborted) {
  return {
    name: source.name,
    size: source.size,
    async read(start, end) {
      /** @type {Uint8Array[]} */
      const parts = [];
      let total = 0;
      for (let at = start; at < end; ) {
        if (aborted()) throw new RecordsError('aborted');
        const piece = await source.read(at, Math.min(end, at + READ_PIECE_BYTES));
        parts.push(piece);
        total += piece.length;
        if (piece.length < Math.min(end, at + READ_PIECE_BYTES) - at) break;
        at += piece.length;
      }
      if (parts.length === 1) return parts[0];
      const out = new Uint8Array(total);
      let pos = 0;
      for (const part of parts) {
        out.set(part, pos);
        pos += part.length;
      }
      return out;
    },
  };
}

/**
 * The kind of a PST folder from its container class.
 * @param {string} containerClass
 * @returns {'contacts' | 'system-contacts' | 'events' | 'tasks' | 'notes' | 'skip' | 'mail'}
 */
export function folderKind(containerClass) {
  const value = containerClass.toLowerCase();
  if (value === 'ipf.contact') return 'contacts';
  if (value.startsWith('ipf.contact.')) return 'system-contacts';
  if (value.startsWith('ipf.appointment')) return 'events';
  if (value.startsWith('ipf.task')) return 'tasks';
  if (value.startsWith('ipf.stickynote')) return 'notes';
  return isTechnicalFolder(containerClass) ? 'skip' : 'mail';
}

/**
 * Adds meeting requests after the events, unless an event or an earlier
 * request has the same key.
 * @param {CalendarEvent[]} events
 * @param {Array<{key: string, event: CalendarEvent}>} requests
 * @param {Set<string>} eventKeys
 */
export function mergeMeetingRequests(events, requests, eventKeys) {
  const seen = new Set(eventKeys);
  for (const { key, event } of requests) {
    if (key && seen.has(key)) continue;
    if (key) seen.add(key);
    events.push(event);
  }
  return events;
}

/**
 * An empty result for a file.
 * @param {ByteSource} source
 * @param {'pst' | 'ost' | 'olm'} format
 * @returns {RecordsResult}
 */
export function emptyResult(source, format) {
  return {
    file: { name: source.name, size: source.size, format },
    counts: { messages: 0, contacts: 0, events: 0, tasks: 0, notes: 0 },
    contacts: [],
    events: [],
    tasks: [],
    notes: [],
    warnings: [],
  };
}

/**
 * Reads a file's items.
 * @param {ByteSource} original
 * @param {RecordsOptions} [options]
 * @returns {Promise<RecordsResult>}
 */
export async function extractRecords(original, options = {}) {
  const aborted = options.aborted ?? (() => false);
  const progress = options.progress ?? (() => {});
  const source = piecewiseSource(original, aborted);
  const head = await source.read(0, 4096);
  const lowerName = source.name.toLowerCase();
  const outlookName = /\.(pst|ost|olm)$/.test(lowerName);
  try {
    if (head[0] === 0x21 && head[1] === 0x42 && head[2] === 0x44 && head[3] === 0x4e) {
      checkPstHeader(head);
      const format = head[8] === 0x53 && head[9] === 0x4f ? 'ost' : 'pst';
      return await extractPstRecords(source, format, progress, aborted);
    }
    if (head[0] === 0x50 && head[1] === 0x4b && head[2] === 3 && head[3] === 4) {
      return await extractOlmRecords(source, emptyResult(source, 'olm'), { progress, aborted, yieldToPage });
    }
  } catch (error) {
    if (error instanceof RecordsError) throw error;
    const reason = /** @type {{reason?: string}} */ (error).reason;
    if (reason === 'outlook-ansi' || reason === 'outlook-encrypted') throw new RecordsError(reason);
    throw new RecordsError('read', error instanceof Error ? error.message : String(error));
  }
  if (outlookName) throw new RecordsError('read', 'This is not a PST, OST or OLM file');
  throw new RecordsError('unsupported');
}

/**
 * @param {ByteSource} source
 * @param {'pst' | 'ost'} format
 * @param {(p: RecordsProgress) => void} progress
 * @param {() => boolean} aborted
 */
async function extractPstRecords(source, format, progress, aborted) {
  const file = await PstFile.open(source, (fraction) => progress({ phase: 'open', fraction }));
  const result = emptyResult(source, format);
  const warnings = new Warnings();
  const names = {
    named: (/** @type {number} */ lid, /** @type {number} */ set) => file.namedId(lid, set),
    stringId: (/** @type {string} */ name) => file.stringId(name),
  };
  const folders = await walkFolders(file);
  /** @type {Map<string, string>} */
  const labels = new Map();
  for (const folder of folders) labels.set(folder.key, folder.parent ? `${labels.get(folder.parent)}/${folder.name}` : folder.name);

  const itemFolders = [];
  for (const folder of folders) {
    const kind = folderKind(folder.containerClass);
    if (kind === 'mail') result.counts.messages += folder.estimate;
    else if (kind === 'system-contacts') warnings.add('contacts-in-system-folders-skipped', folder.estimate);
    else if (kind !== 'skip') itemFolders.push({ folder, kind });
  }
  const total = Math.max(
    1,
    itemFolders.reduce((sum, f) => sum + f.folder.estimate, 0),
  );
  let done = 0;
  let lastYield = Date.now();
  /** @type {Array<{key: string, event: CalendarEvent}>} */
  const requests = [];
  const eventKeys = new Set();
  for (const { folder, kind } of itemFolders) {
    const label = labels.get(folder.key) ?? folder.name;
    let ids = [];
    try {
      ids = file.itemIds(folder.id);
    } catch {
      ids = [];
    }
    for (const id of ids) {
      if (aborted()) throw new RecordsError('aborted');
      if (Date.now() - lastYield >= YIELD_EVERY_MS) {
        await yieldToPage();
        lastYield = Date.now();
      }
      done++;
      if (done % PROGRESS_EVERY === 0) progress({ phase: 'scan', fraction: Math.min(1, done / total) });
      try {
        const item = await file.item(id);
        const messageClass = text(prop(item, TAG.MESSAGE_CLASS));
        const itemId = String(id);
        if (kind === 'contacts') {
          if (/^ipm\.contact/i.test(messageClass)) result.contacts.push(await contactFromItem(item, names, itemId, label));
        } else if (kind === 'events') {
          const request = /^ipm\.schedule\.meeting\.request/i.test(messageClass);
          if (/^ipm\.appointment/i.test(messageClass) || /^ipm\.ole\.class\.\{00061055/i.test(messageClass) || request) {
            const event = await eventFromItem(item, names, itemId, label, warnings);
            if (!event) continue;
            const key = meetingKey(item, names);
            if (request) requests.push({ key, event });
            else {
              if (key) eventKeys.add(key);
              result.events.push(event);
            }
          } else if (/^ipm\.schedule\.meeting\./i.test(messageClass)) warnings.add('meeting-answers-skipped');
        } else if (kind === 'tasks') {
          if (messageClass === 'IPM.Task') result.tasks.push(taskFromItem(item, names, itemId, label));
        } else if (kind === 'notes') {
          if (/^ipm\.stickynote/i.test(messageClass)) result.notes.push(noteFromItem(item, names, itemId, label));
        }
      } catch (error) {
        if (error instanceof RecordsError) throw error;
        warnings.add('items-unreadable');
      }
    }
  }
  mergeMeetingRequests(result.events, requests, eventKeys);
  return finish(result, warnings);
}
