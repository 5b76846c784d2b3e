// @ts-check
// Time zones as Outlook stores them with an appointment (PidLidTimeZoneStruct,
// MS-OXOCAL 2.2.1.39): a bias and two yearly transition rules, converted to
// local/UTC arithmetic and named with an IANA identifier where the rules are
// those of a well-known zone.

/**
 * A yearly transition: the week-th (5 = last) weekday (Sunday 0) of a month,
 * at minutes after local midnight.
 * @typedef {{month: number, week: number, weekday: number, minutes: number}} ZoneRule
 */

/**
 * @typedef {{id: string, offset: number, daylight?: {offset: number, start: ZoneRule, end: ZoneRule}}} TimeZone
 */

const MINUTE = 60_000;

/**
 * A SYSTEMTIME transition rule at a byte offset, or null when it is not one.
 * @param {DataView} view
 * @param {number} at
 * @returns {ZoneRule | null}
 */
function readRule(view, at) {
  const year = view.getUint16(at, true);
  const month = view.getUint16(at + 2, true);
  const weekday = view.getUint16(at + 4, true);
  const week = view.getUint16(at + 6, true);
  const hour = view.getUint16(at + 8, true);
  const minute = view.getUint16(at + 10, true);
  if (year !== 0 || month < 1 || month > 12 || weekday > 6 || week < 1 || week > 5 || hour > 23 || minute > 59) return null;
  return { month, week, weekday, minutes: hour * 60 + minute };
}

/**
 * Decodes PidLidTimeZoneStruct; null when it is too short or out of range.
 * @param {Uint8Array | null} bytes
 * @returns {TimeZone | null}
 */
export function decodeTimeZoneStruct(bytes) {
  if (!bytes || bytes.length < 48) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const bias = view.getInt32(0, true);
  const standardBias = view.getInt32(4, true);
  const daylightBias = view.getInt32(8, true);
  const offset = -(bias + standardBias);
  const daylightOffset = -(bias + daylightBias);
  if (Math.abs(offset) > 840 || Math.abs(daylightOffset) > 900) return null;
  const standard = readRule(view, 14);
  const daylight = readRule(view, 32);
  /** @type {TimeZone} */
  const zone = { id: '', offset };
  if (standard && daylight && daylightOffset !== offset) zone.daylight = { offset: daylightOffset, start: daylight, end: standard };
  zone.id = zoneId(zone);
  return zone;
}

/**
 * The local midnight (as a UTC-based ms count) of a rule's day in a year.
 * @param {ZoneRule} rule
 * @param {number} year
 */
export function ruleDay(rule, year) {
  const first = new Date(Date.UTC(year, rule.month - 1, 1)).getUTCDay();
  let day = 1 + ((rule.weekday - first + 7) % 7) + (rule.week - 1) * 7;
  const daysInMonth = new Date(Date.UTC(year, rule.month, 0)).getUTCDate();
  while (day > daysInMonth) day -= 7;
  return Date.UTC(year, rule.month - 1, day);
}

/**
 * True when a local time (ms, counted as if UTC) falls in daylight time.
 * @param {TimeZone} zone
 * @param {number} local
 */
function isDaylight(zone, local) {
  const d = zone.daylight;
  if (!d) return false;
  const year = new Date(local).getUTCFullYear();
  const start = ruleDay(d.start, year) + d.start.minutes * MINUTE;
  const end = ruleDay(d.end, year) + d.end.minutes * MINUTE;
  return start < end ? local >= start && local < end : local >= start || local < end;
}

/**
 * UTC ms of a local time (ms counted as if UTC) in a zone.
 * @param {TimeZone} zone
 * @param {number} local
 */
export function localToUtc(zone, local) {
  const offset = isDaylight(zone, local) && zone.daylight ? zone.daylight.offset : zone.offset;
  return local - offset * MINUTE;
}

/**
 * Local time (ms counted as if UTC) of a UTC time in a zone.
 * @param {TimeZone} zone
 * @param {number} utc
 */
export function utcToLocal(zone, utc) {
  const standard = utc + zone.offset * MINUTE;
  if (zone.daylight) {
    const daylight = utc + zone.daylight.offset * MINUTE;
    if (isDaylight(zone, daylight)) return daylight;
  }
  return standard;
}

/**
 * @param {ZoneRule} rule
 * @param {number} month
 * @param {number} week
 * @param {number} minutes
 */
const ruleIs = (rule, month, week, minutes) => rule.month === month && rule.week === week && rule.weekday === 0 && rule.minutes === minutes;

/** @param {number} minutes */
function offsetText(minutes) {
  const sign = minutes < 0 ? '-' : '+';
  const abs = Math.abs(minutes);
  return `${sign}${String(Math.floor(abs / 60)).padStart(2, '0')}${String(abs % 60).padStart(2, '0')}`;
}

/** Standard offsets of the zones that follow the European Union's rule. */
const EUROPEAN = new Map([
  [-60, 'Atlantic/Azores'],
  [0, 'Europe/London'],
  [60, 'Europe/Berlin'],
  [120, 'Europe/Athens'],
  [180, 'Europe/Istanbul'],
]);
/** Standard offsets of the zones that follow the North American rule. */
const NORTH_AMERICAN = new Map([
  [-300, 'America/New_York'],
  [-360, 'America/Chicago'],
  [-420, 'America/Denver'],
  [-480, 'America/Los_Angeles'],
  [-540, 'America/Anchorage'],
]);

/**
 * An identifier for a zone: IANA where the rules match a known zone, else a
 * made-up one that spells out the offsets.
 * @param {TimeZone} zone
 */
export function zoneId(zone) {
  const d = zone.daylight;
  if (!d) {
    if (zone.offset === 0) return 'UTC';
    return `Quillbox-UTC${offsetText(zone.offset)}`;
  }
  if (d.offset === zone.offset + 60) {
    // Europe: last Sunday of March to last Sunday of October at 01:00 UTC.
    const europe = EUROPEAN.get(zone.offset);
    if (europe && ruleIs(d.start, 3, 5, 60 + zone.offset) && ruleIs(d.end, 10, 5, 60 + d.offset)) return europe;
    const america = NORTH_AMERICAN.get(zone.offset);
    if (america && ruleIs(d.start, 3, 2, 120) && ruleIs(d.end, 11, 1, 120)) return america;
    if (zone.offset === 600 && ruleIs(d.start, 10, 1, 120) && ruleIs(d.end, 4, 1, 180)) return 'Australia/Sydney';
    if (zone.offset === 720 && ruleIs(d.start, 9, 5, 120) && ruleIs(d.end, 4, 1, 180)) return 'Pacific/Auckland';
  }
  return `Quillbox-UTC${offsetText(zone.offset)}-DST${offsetText(d.offset)}`;
}
