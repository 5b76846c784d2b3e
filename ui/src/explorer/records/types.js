// @ts-check
// The records that contacts, calendar items, tasks and notes of Outlook
// files become, for the contacts and calendar view and its exports.

/**
 * @typedef {{address: string, label: string}} ContactEmail
 * @typedef {{number: string, type: 'cell' | 'work' | 'home' | 'fax' | 'pager' | 'main' | 'other'}} ContactPhone
 * @typedef {{type: 'work' | 'home' | 'other', street?: string, city?: string, region?: string, postalCode?: string,
 *   country?: string}} ContactAddress
 * @typedef {{id: string, displayName: string, firstName?: string, middleName?: string, lastName?: string,
 *   prefix?: string, suffix?: string, nickname?: string, company?: string, department?: string, jobTitle?: string,
 *   birthday?: string, anniversary?: string, emails: ContactEmail[], phones: ContactPhone[],
 *   addresses: ContactAddress[], urls: string[], notes?: string, photo?: {mime: string, bytes: Uint8Array},
 *   categories: string[], folder: string}} Contact
 */

/**
 * @typedef {{name?: string, address?: string, role: 'required' | 'optional' | 'resource',
 *   status?: 'accepted' | 'declined' | 'tentative' | 'needs-action'}} Attendee
 * @typedef {{rrule: string, exdates?: Array<string | number>, timezone?: import('./time-zone.js').TimeZone}
 *   | {undecoded: true}} EventRecurrence
 * @typedef {{id: string, uid?: string, summary: string, start: string | number, end: string | number,
 *   allDay: boolean, location?: string, description?: string, organizer?: {name?: string, address?: string},
 *   attendees: Attendee[], recurrence?: EventRecurrence, reminderMinutes?: number,
 *   busyStatus?: 'free' | 'tentative' | 'busy' | 'oof', created?: number, modified?: number,
 *   categories: string[], folder: string}} CalendarEvent
 */

/**
 * @typedef {{id: string, title: string, completed: boolean, percentComplete?: number, description?: string,
 *   due?: string, start?: string, priority?: 'low' | 'normal' | 'high', categories: string[], folder: string}} Task
 * @typedef {{id: string, title: string, body: string, color?: 'blue' | 'green' | 'pink' | 'yellow' | 'white',
 *   created?: number, modified?: number, categories: string[], folder: string}} Note
 */

/**
 * @typedef {{file: {name: string, size: number, format: 'pst' | 'ost' | 'olm'},
 *   counts: {messages: number, contacts: number, events: number, tasks: number, notes: number},
 *   contacts: Contact[], events: CalendarEvent[], tasks: Task[], notes: Note[], warnings: string[]}} RecordsResult
 */

/** Why a file's items could not be read. */
export class RecordsError extends Error {
  /**
   * @param {'too-large' | 'unsupported' | 'outlook-ansi' | 'outlook-encrypted' | 'aborted' | 'read'} reason
   * @param {string} [message]
   */
  constructor(reason, message) {
    super(message ?? reason);
    this.name = 'RecordsError';
    this.reason = reason;
  }
}

/** Counts warnings by code and writes them as "code:count". */
export class Warnings {
  constructor() {
    /** @type {Map<string, number>} */
    this.counts = new Map();
  }

  /**
   * @param {string} code
   * @param {number} [count]
   */
  add(code, count = 1) {
    if (count > 0) this.counts.set(code, (this.counts.get(code) ?? 0) + count);
  }

  list() {
    return [...this.counts].map(([code, count]) => `${code}:${count}`);
  }
}

/** Twelve hours and one: what makes a stored all-day midnight land on its own date east and west of UTC. */
const ALL_DAY_SHIFT_MS = 13 * 3_600_000;

/**
 * The date ("YYYY-MM-DD") of an all-day time: the UTC date of the time plus 13 hours.
 * @param {number} ms
 */
export function allDayDate(ms) {
  return new Date(ms + ALL_DAY_SHIFT_MS).toISOString().slice(0, 10);
}

/**
 * The next day of a "YYYY-MM-DD" date.
 * @param {string} date
 */
export function nextDay(date) {
  return new Date(Date.parse(`${date}T00:00:00Z`) + 86_400_000).toISOString().slice(0, 10);
}

/**
 * Sorts events by start, then summary (all-day dates before timed events of the same day).
 * @param {CalendarEvent[]} events
 */
export function sortEvents(events) {
  const key = (/** @type {string | number} */ v) => (typeof v === 'number' ? v : Date.parse(`${v}T00:00:00Z`));
  return events.sort((a, b) => key(a.start) - key(b.start) || a.summary.localeCompare(b.summary));
}

/**
 * Sorts, counts and adds the closing warnings.
 * @param {RecordsResult} result
 * @param {Warnings} warnings
 */
export function finish(result, warnings) {
  sortEvents(result.events);
  warnings.add('contacts-without-name', result.contacts.filter((c) => !c.displayName).length);
  result.counts.contacts = result.contacts.length;
  result.counts.events = result.events.length;
  result.counts.tasks = result.tasks.length;
  result.counts.notes = result.notes.length;
  result.warnings = warnings.list();
  return result;
}
