// @ts-check
// Recurring appointments: the AppointmentRecurrencePattern of MS-OXOCAL
// (2.2.1.44) decoded strictly (anything that does not fit is left undecoded)
// and written as an RFC 5545 recurrence rule with exception dates.
import { localToUtc } from './time-zone.js';

/** @typedef {import('./time-zone.js').TimeZone} TimeZone */

/** Minutes from 1601-01-01 to 1970-01-01. */
const EPOCH_1601_MINUTES = 194_074_560;
/** End date meaning "no end" (31 December 4500, 23:59). */
export const NO_END_DATE = 0x5ae980df;
/** Most deleted or modified instances accepted. */
const MAX_INSTANCES = 100_000;
/** RFC 5545 weekday names, Sunday first as in the pattern's masks. */
const DAY_NAMES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
/** The order days are written in. */
const WRITE_ORDER = [1, 2, 3, 4, 5, 6, 0];
const MINUTE = 60_000;
const DAY = 86_400_000;

/**
 * @typedef {{freq: 'DAILY' | 'WEEKLY' | 'MONTHLY' | 'YEARLY', interval: number, days?: number[], nth?: number,
 *   monthDay?: number, month?: number, firstDayOfWeek: number, count?: number, until?: number,
 *   startDate: number, exceptions: number[], modified: number, startOffset: number, endOffset: number}} Pattern
 */

/**
 * A time in minutes since 1601 as ms since 1970 (local times stay local).
 * @param {number} minutes
 */
export function minutes1601ToMs(minutes) {
  return (minutes - EPOCH_1601_MINUTES) * MINUTE;
}

/** @param {number} mask */
const maskDays = (mask) => [0, 1, 2, 3, 4, 5, 6].filter((d) => mask & (1 << d));

/**
 * Decodes the pattern; null when it does not fit.
 * @param {Uint8Array | null} bytes
 * @returns {Pattern | null}
 */
export function decodeRecurrence(bytes) {
  if (!bytes || bytes.length < 22) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 0;
  const need = (/** @type {number} */ n) => at + n <= bytes.length;
  const u16 = () => {
    const v = view.getUint16(at, true);
    at += 2;
    return v;
  };
  const u32 = () => {
    const v = view.getUint32(at, true);
    at += 4;
    return v;
  };
  if (u16() !== 0x3004 || u16() !== 0x3004) return null;
  const frequency = u16();
  const patternType = u16();
  const calendarType = u16();
  if (calendarType !== 0 && calendarType !== 1) return null;
  u32(); // FirstDateTime
  const period = u32();
  u32(); // SlidingFlag
  const yearly = frequency === 0x200d;
  /** @type {Omit<Pattern, 'firstDayOfWeek' | 'startDate' | 'exceptions' | 'modified' | 'startOffset' | 'endOffset'>} */
  let rule;
  if (patternType === 0) {
    if (frequency !== 0x200a || period < 1440 || period % 1440 !== 0) return null;
    rule = { freq: 'DAILY', interval: period / 1440 };
  } else if (patternType === 1) {
    if (!need(4) || (frequency !== 0x200b && frequency !== 0x200a)) return null;
    const days = maskDays(u32());
    if (days.length === 0 || period < 1) return null;
    rule = { freq: 'WEEKLY', interval: period, days };
  } else if (patternType === 2 || patternType === 4 || patternType === 10) {
    if (!need(4)) return null;
    let monthDay = u32();
    if (patternType !== 2) monthDay = 31;
    if (monthDay < 1 || monthDay > 31) return null;
    const monthly = monthlyOrYearly(yearly, period);
    if (!monthly) return null;
    rule = { ...monthly, monthDay };
  } else if (patternType === 3) {
    if (!need(8)) return null;
    const days = maskDays(u32());
    const nth = u32();
    if (days.length === 0 || nth < 1 || nth > 5) return null;
    const monthly = monthlyOrYearly(yearly, period);
    if (!monthly) return null;
    rule = { ...monthly, days, nth };
  } else {
    return null;
  }
  if (!need(20)) return null;
  const endType = u32();
  const occurrences = u32();
  const firstDow = u32();
  const deletedCount = u32();
  if (deletedCount > MAX_INSTANCES || !need(deletedCount * 4 + 4)) return null;
  const deleted = [];
  for (let i = 0; i < deletedCount; i++) deleted.push(u32());
  const modifiedCount = u32();
  if (modifiedCount > MAX_INSTANCES || !need(modifiedCount * 4 + 8)) return null;
  const modified = new Set();
  for (let i = 0; i < modifiedCount; i++) modified.add(u32());
  const startDate = u32();
  const endDate = u32();
  let startOffset = 0;
  let endOffset = 0;
  if (need(16)) {
    u32();
    u32();
    startOffset = u32();
    endOffset = u32();
    if (startOffset >= 2880) startOffset = 0;
    if (endOffset > 576_000) endOffset = 0;
  }
  /** @type {Pattern} */
  const pattern = {
    ...rule,
    firstDayOfWeek: firstDow > 6 ? 0 : firstDow,
    startDate,
    exceptions: deleted.filter((d) => !modified.has(d)),
    modified: modifiedCount,
    startOffset,
    endOffset,
  };
  if (pattern.freq === 'YEARLY') pattern.month = new Date(minutes1601ToMs(startDate)).getUTCMonth() + 1;
  if (endType === 0x2022 && occurrences >= 1 && occurrences <= MAX_INSTANCES) pattern.count = occurrences;
  else if (endType === 0x2021 && endDate < NO_END_DATE) pattern.until = endDate;
  return pattern;
}

/**
 * @param {boolean} yearly
 * @param {number} period
 * @returns {{freq: 'MONTHLY' | 'YEARLY', interval: number} | null}
 */
function monthlyOrYearly(yearly, period) {
  if (yearly) {
    if (period < 12 || period % 12 !== 0) return null;
    return { freq: 'YEARLY', interval: period / 12 };
  }
  if (period < 1) return null;
  return { freq: 'MONTHLY', interval: period };
}

/** @param {number} ms */
function basicDate(ms) {
  return new Date(ms).toISOString().slice(0, 10).replace(/-/g, '');
}

/** @param {number} ms */
function basicUtc(ms) {
  return `${new Date(ms).toISOString().slice(0, 19).replace(/[-:]/g, '')}Z`;
}

/**
 * How the pattern's local times become UTC: through the zone, or without one
 * by the shift between the event's start and the pattern's first start.
 * @param {Pattern} pattern
 * @param {number} eventStart UTC ms
 * @param {TimeZone | null} zone
 */
function localConverter(pattern, eventStart, zone) {
  if (zone) return (/** @type {number} */ local) => localToUtc(zone, local);
  const shift = eventStart - (minutes1601ToMs(pattern.startDate) + pattern.startOffset * MINUTE);
  return (/** @type {number} */ local) => local + shift;
}

/**
 * The RRULE text of a pattern.
 * @param {Pattern} pattern
 * @param {{allDay: boolean, start: number, zone: TimeZone | null}} event
 */
export function recurrenceRule(pattern, event) {
  const parts = [`FREQ=${pattern.freq}`];
  if (pattern.interval > 1) parts.push(`INTERVAL=${pattern.interval}`);
  if (pattern.freq === 'YEARLY' && pattern.month) parts.push(`BYMONTH=${pattern.month}`);
  const days = (pattern.days ?? [])
    .slice()
    .sort((a, b) => WRITE_ORDER.indexOf(a) - WRITE_ORDER.indexOf(b))
    .map((d) => DAY_NAMES[d]);
  if (pattern.nth !== undefined) {
    const n = pattern.nth === 5 ? -1 : pattern.nth;
    if (days.length === 1) parts.push(`BYDAY=${n}${days[0]}`);
    else parts.push(`BYDAY=${days.join(',')}`, `BYSETPOS=${n}`);
  } else if (pattern.freq === 'WEEKLY') {
    parts.push(`BYDAY=${days.join(',')}`);
  } else if (pattern.monthDay !== undefined) {
    const day = pattern.monthDay;
    if (pattern.freq === 'MONTHLY' && day === 31) parts.push('BYMONTHDAY=-1');
    else if (pattern.freq === 'MONTHLY' && (day === 29 || day === 30)) {
      const list = [];
      for (let d = 28; d <= day; d++) list.push(d);
      parts.push(`BYMONTHDAY=${list.join(',')}`, 'BYSETPOS=-1');
    } else parts.push(`BYMONTHDAY=${day}`);
  }
  if (pattern.freq === 'WEEKLY' && pattern.interval > 1) parts.push(`WKST=${DAY_NAMES[pattern.firstDayOfWeek]}`);
  if (pattern.count !== undefined) parts.push(`COUNT=${pattern.count}`);
  else if (pattern.until !== undefined) {
    const endDay = minutes1601ToMs(pattern.until);
    if (event.allDay) parts.push(`UNTIL=${basicDate(endDay)}`);
    else {
      const lastSecond = Math.floor(endDay / DAY) * DAY + DAY - 1000;
      parts.push(`UNTIL=${basicUtc(localConverter(pattern, event.start, event.zone)(lastSecond))}`);
    }
  }
  return parts.join(';');
}

/**
 * Exception dates: dates ("YYYY-MM-DD") for all-day events, else UTC ms of
 * the cancelled occurrences' starts; sorted, without repeats.
 * @param {Pattern} pattern
 * @param {{allDay: boolean, start: number, zone: TimeZone | null}} event
 * @returns {Array<string | number>}
 */
export function exceptionDates(pattern, event) {
  if (event.allDay) {
    const dates = pattern.exceptions.map((d) => new Date(minutes1601ToMs(d)).toISOString().slice(0, 10));
    return [...new Set(dates)].sort();
  }
  const toUtc = localConverter(pattern, event.start, event.zone);
  const times = pattern.exceptions.map((d) => toUtc(minutes1601ToMs(d) + pattern.startOffset * MINUTE));
  return [...new Set(times)].sort((a, b) => a - b);
}
