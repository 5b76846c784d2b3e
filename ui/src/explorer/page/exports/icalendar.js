// @ts-check
// Events and tasks as iCalendar (RFC 5545): VTIMEZONE, VEVENT with VALARM,
// VTODO.
import { nextDay } from '../../records/types.js';
import { ruleDay, utcToLocal } from '../../records/time-zone.js';
import { basicDate, basicLocal, basicUtc, cyrb53Hex, escapeText, joinLines, singleToken } from './text-lines.js';
import { PRODID } from './vcard.js';

/** @typedef {import('../../records/types.js').CalendarEvent} CalendarEvent */
/** @typedef {import('../../records/types.js').Task} Task */
/** @typedef {import('../../records/time-zone.js').TimeZone} TimeZone */
/** @typedef {import('../../records/time-zone.js').ZoneRule} ZoneRule */

/** Domain after the at sign of generated UIDs. */
export const UID_DOMAIN = 'outlook-extractor.quillbox.local';

const MINUTE = 60_000;
/** RFC 5545 weekday names, Sunday first. */
const WEEKDAYS = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
/** ATTENDEE roles by attendee role. */
const ROLES = { required: 'REQ-PARTICIPANT', optional: 'OPT-PARTICIPANT', resource: 'NON-PARTICIPANT' };
/** PARTSTAT values by answer. */
const PARTSTATS = { accepted: 'ACCEPTED', declined: 'DECLINED', tentative: 'TENTATIVE', 'needs-action': 'NEEDS-ACTION' };
/** VTODO priorities. */
const PRIORITIES = { high: 1, normal: 5, low: 9 };
/** A plain address for mailto: values. */
const ADDRESS = /^[^\s@<>()",;:]+@[^\s@<>()",;:]+\.[^\s@<>()",;:]+$/;

/**
 * A UTC offset in minutes as a sign and four digits.
 * @param {number} minutes
 */
export function offsetText(minutes) {
  const abs = Math.abs(minutes);
  return `${minutes < 0 ? '-' : '+'}${String(Math.floor(abs / 60)).padStart(2, '0')}${String(abs % 60).padStart(2, '0')}`;
}

/**
 * A reminder's TRIGGER value.
 * @param {number} minutes
 */
export function triggerText(minutes) {
  if (minutes === 0) return 'PT0S';
  if (minutes % 1440 === 0) return `-P${minutes / 1440}D`;
  if (minutes % 60 === 0) return `-PT${minutes / 60}H`;
  return `-PT${minutes}M`;
}

/**
 * A CN parameter: double quotes and control characters become spaces; quoted
 * when it holds ",", ";" or ":".
 * @param {string} name
 */
export function cnParam(name) {
  // biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what it matches
  const clean = name.replace(/["\u0000-\u001f\u007f]/g, ' ').trim();
  return /[,;:]/.test(clean) ? `"${clean}"` : clean;
}

/**
 * @param {ZoneRule} rule
 * @param {number} from
 * @param {number} to
 * @param {'DAYLIGHT' | 'STANDARD'} kind
 */
function zoneBlock(rule, from, to, kind) {
  const start = ruleDay(rule, 1970) + rule.minutes * MINUTE;
  const week = rule.week === 5 ? -1 : rule.week;
  return [
    `BEGIN:${kind}`,
    `DTSTART:${basicLocal(start)}`,
    `TZOFFSETFROM:${offsetText(from)}`,
    `TZOFFSETTO:${offsetText(to)}`,
    `RRULE:FREQ=YEARLY;BYMONTH=${rule.month};BYDAY=${week}${WEEKDAYS[rule.weekday]}`,
    `END:${kind}`,
  ];
}

/**
 * @param {TimeZone} zone
 * @returns {string[]}
 */
export function timeZoneLines(zone) {
  const lines = ['BEGIN:VTIMEZONE', `TZID:${zone.id}`];
  const d = zone.daylight;
  if (d) {
    lines.push(...zoneBlock(d.start, zone.offset, d.offset, 'DAYLIGHT'), ...zoneBlock(d.end, d.offset, zone.offset, 'STANDARD'));
  } else {
    lines.push(
      'BEGIN:STANDARD',
      'DTSTART:19700101T000000',
      `TZOFFSETFROM:${offsetText(zone.offset)}`,
      `TZOFFSETTO:${offsetText(zone.offset)}`,
      'END:STANDARD',
    );
  }
  lines.push('END:VTIMEZONE');
  return lines;
}

/**
 * The zone a timed recurring event is written in, or null.
 * @param {CalendarEvent} e
 */
function eventZone(e) {
  if (e.allDay || !e.recurrence || !('rrule' in e.recurrence)) return null;
  return e.recurrence.timezone ?? null;
}

/** @param {string | number} v */
const dateOf = (v) => (typeof v === 'string' ? v : new Date(v + 13 * 3_600_000).toISOString().slice(0, 10));
/** @param {string | number} v */
const msOf = (v) => (typeof v === 'number' ? v : Date.parse(`${v}T00:00:00Z`));

/**
 * @param {CalendarEvent} e
 * @param {number} exportTime
 */
function eventLines(e, exportTime) {
  const uid = e.uid?.trim() || `${cyrb53Hex([e.id, e.summary, e.start, e.end].join('|'))}@${UID_DOMAIN}`;
  const lines = ['BEGIN:VEVENT', `UID:${singleToken(uid)}`, `DTSTAMP:${basicUtc(e.modified ?? e.created ?? exportTime)}`];
  const zone = eventZone(e);
  if (e.allDay) {
    const start = dateOf(e.start);
    let end = dateOf(e.end);
    if (!(end > start)) end = nextDay(start);
    lines.push(`DTSTART;VALUE=DATE:${basicDate(start)}`, `DTEND;VALUE=DATE:${basicDate(end)}`);
  } else {
    const start = msOf(e.start);
    const end = Math.max(start, msOf(e.end));
    if (zone) {
      lines.push(
        `DTSTART;TZID=${zone.id}:${basicLocal(utcToLocal(zone, start))}`,
        `DTEND;TZID=${zone.id}:${basicLocal(utcToLocal(zone, end))}`,
      );
    } else {
      lines.push(`DTSTART:${basicUtc(start)}`, `DTEND:${basicUtc(end)}`);
    }
  }
  lines.push(`SUMMARY:${escapeText(e.summary)}`);
  if (e.location?.trim()) lines.push(`LOCATION:${escapeText(e.location)}`);
  if (e.description?.trim()) lines.push(`DESCRIPTION:${escapeText(e.description)}`);
  const organizer = singleToken(e.organizer?.address);
  if (ADDRESS.test(organizer)) {
    const name = e.organizer?.name?.trim();
    lines.push(`ORGANIZER${name ? `;CN=${cnParam(name)}` : ''}:mailto:${organizer}`);
  }
  for (const a of e.attendees) {
    const address = singleToken(a.address);
    if (!ADDRESS.test(address)) continue;
    let line = 'ATTENDEE';
    if (a.name?.trim()) line += `;CN=${cnParam(a.name)}`;
    if (a.role === 'resource') line += ';CUTYPE=RESOURCE';
    line += `;ROLE=${ROLES[a.role] ?? 'REQ-PARTICIPANT'};PARTSTAT=${PARTSTATS[a.status ?? 'needs-action'] ?? 'NEEDS-ACTION'}`;
    lines.push(`${line}:mailto:${address}`);
  }
  if (e.recurrence && 'rrule' in e.recurrence) {
    lines.push(`RRULE:${e.recurrence.rrule}`);
    const dates = e.recurrence.exdates ?? [];
    if (dates.length > 0) {
      if (e.allDay) lines.push(`EXDATE;VALUE=DATE:${dates.map((d) => basicDate(dateOf(d))).join(',')}`);
      else if (zone) lines.push(`EXDATE;TZID=${zone.id}:${dates.map((d) => basicLocal(utcToLocal(zone, msOf(d)))).join(',')}`);
      else lines.push(`EXDATE:${dates.map((d) => basicUtc(msOf(d))).join(',')}`);
    }
  }
  if (e.categories.length > 0) lines.push(`CATEGORIES:${e.categories.map(escapeText).join(',')}`);
  if (e.busyStatus) lines.push(`TRANSP:${e.busyStatus === 'free' ? 'TRANSPARENT' : 'OPAQUE'}`);
  lines.push(`STATUS:${e.busyStatus === 'tentative' ? 'TENTATIVE' : 'CONFIRMED'}`);
  if (e.created !== undefined) lines.push(`CREATED:${basicUtc(e.created)}`);
  if (e.modified !== undefined) lines.push(`LAST-MODIFIED:${basicUtc(e.modified)}`);
  if (e.reminderMinutes !== undefined && e.reminderMinutes >= 0) {
    lines.push('BEGIN:VALARM', 'ACTION:DISPLAY', 'DESCRIPTION:Reminder', `TRIGGER:${triggerText(e.reminderMinutes)}`, 'END:VALARM');
  }
  lines.push('END:VEVENT');
  return lines;
}

/**
 * @param {Task} task
 * @param {number} exportTime
 */
function taskLines(task, exportTime) {
  const uid = `${cyrb53Hex([task.id, task.title, task.due ?? '', task.start ?? ''].join('|'))}@${UID_DOMAIN}`;
  const lines = ['BEGIN:VTODO', `UID:${uid}`, `DTSTAMP:${basicUtc(exportTime)}`, `SUMMARY:${escapeText(task.title)}`];
  if (task.description?.trim()) lines.push(`DESCRIPTION:${escapeText(task.description)}`);
  if (task.start && (!task.due || task.start <= task.due)) lines.push(`DTSTART;VALUE=DATE:${basicDate(task.start)}`);
  if (task.due) lines.push(`DUE;VALUE=DATE:${basicDate(task.due)}`);
  lines.push(`STATUS:${task.completed ? 'COMPLETED' : 'NEEDS-ACTION'}`);
  const percent = task.completed ? 100 : task.percentComplete;
  if (percent !== undefined) lines.push(`PERCENT-COMPLETE:${Math.round(percent)}`);
  if (task.priority) lines.push(`PRIORITY:${PRIORITIES[task.priority]}`);
  if (task.categories.length > 0) lines.push(`CATEGORIES:${task.categories.map(escapeText).join(',')}`);
  lines.push('END:VTODO');
  return lines;
}

/**
 * The .ics text of events and tasks (either may be empty).
 * @param {{events?: CalendarEvent[], tasks?: Task[], exportTime: number}} input
 */
export function writeCalendar({ events = [], tasks = [], exportTime }) {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', `PRODID:${PRODID}`, 'CALSCALE:GREGORIAN'];
  const zones = new Map();
  for (const e of events) {
    const zone = eventZone(e);
    if (zone && !zones.has(zone.id)) zones.set(zone.id, zone);
  }
  for (const zone of zones.values()) lines.push(...timeZoneLines(zone));
  for (const e of events) lines.push(...eventLines(e, exportTime));
  for (const task of tasks) lines.push(...taskLines(task, exportTime));
  lines.push('END:VCALENDAR');
  return joinLines(lines);
}
