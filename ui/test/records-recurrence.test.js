import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeRecurrence, exceptionDates, minutes1601ToMs, NO_END_DATE, recurrenceRule } from '../src/explorer/records/recurrence.js';
import { decodeTimeZoneStruct, localToUtc, utcToLocal } from '../src/explorer/records/time-zone.js';

const MIN_1601 = 194_074_560;
/** Minutes since 1601 of a UTC calendar date. */
const m1601 = (y, mo, d) => Date.UTC(y, mo - 1, d) / 60000 + MIN_1601;

/** An AppointmentRecurrencePattern as Outlook writes it. */
function pattern({
  freq = 0x200b,
  type = 1,
  period = 1,
  specific = [2],
  endType = 0x2023,
  count = 0,
  firstDow = 0,
  deleted = [],
  modified = [],
  start = m1601(2024, 1, 1),
  end = NO_END_DATE,
  offsets = [600, 660],
  version = 0x3004,
  calendar = 0,
}) {
  const words = [];
  const u16 = (v) => words.push([2, v]);
  const u32 = (v) => words.push([4, v]);
  u16(version);
  u16(0x3004);
  u16(freq);
  u16(type);
  u16(calendar);
  u32(0);
  u32(period);
  u32(0);
  specific.forEach(u32);
  u32(endType);
  u32(count);
  u32(firstDow);
  u32(deleted.length);
  deleted.forEach(u32);
  u32(modified.length);
  modified.forEach(u32);
  u32(start);
  u32(end);
  if (offsets) {
    u32(0x3006);
    u32(0x3009);
    u32(offsets[0]);
    u32(offsets[1]);
  }
  const size = words.reduce((s, [n]) => s + n, 0);
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let at = 0;
  for (const [n, v] of words) {
    if (n === 2) view.setUint16(at, v, true);
    else view.setUint32(at, v >>> 0, true);
    at += n;
  }
  return out;
}

const timed = { allDay: false, start: Date.UTC(2024, 0, 1, 10, 0), zone: null };
const rule = (bytes, event = timed) => {
  const p = decodeRecurrence(bytes);
  return p ? recurrenceRule(p, event) : 'undecoded';
};

test('recurrence patterns become the rules RFC 5545 writes', () => {
  const cases = [
    [
      'every 2 weeks on Monday and Wednesday, 10 times, week from Monday',
      pattern({ period: 2, specific: [0b0001010], endType: 0x2022, count: 10, firstDow: 1 }),
      'FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=MO;COUNT=10',
    ],
    ['monthly on day 30', pattern({ freq: 0x200c, type: 2, specific: [30] }), 'FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1'],
    ['monthly on day 29', pattern({ freq: 0x200c, type: 2, specific: [29] }), 'FREQ=MONTHLY;BYMONTHDAY=28,29;BYSETPOS=-1'],
    ['monthly on day 31', pattern({ freq: 0x200c, type: 2, specific: [31] }), 'FREQ=MONTHLY;BYMONTHDAY=-1'],
    ['month end', pattern({ freq: 0x200c, type: 10, period: 2, specific: [0] }), 'FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=-1'],
    ['month end as MS-OXOCAL numbers it', pattern({ freq: 0x200c, type: 4, specific: [31] }), 'FREQ=MONTHLY;BYMONTHDAY=-1'],
    [
      'yearly on the last Friday of November',
      pattern({ freq: 0x200d, type: 3, period: 12, specific: [0b0100000, 5], start: m1601(2024, 11, 1) }),
      'FREQ=YEARLY;BYMONTH=11;BYDAY=-1FR',
    ],
    [
      'yearly on 5 March every 2 years',
      pattern({ freq: 0x200d, type: 2, period: 24, specific: [5], start: m1601(2024, 3, 1) }),
      'FREQ=YEARLY;INTERVAL=2;BYMONTH=3;BYMONTHDAY=5',
    ],
    [
      'second Tuesday or Thursday monthly',
      pattern({ freq: 0x200c, type: 3, period: 1, specific: [0b0010100, 2] }),
      'FREQ=MONTHLY;BYDAY=TU,TH;BYSETPOS=2',
    ],
    ['every third day', pattern({ freq: 0x200a, type: 0, period: 4320 }), 'FREQ=DAILY;INTERVAL=3'],
    ['every weekday', pattern({ freq: 0x200a, type: 1, period: 1, specific: [0b0111110] }), 'FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR'],
    ['Sunday sorts last', pattern({ specific: [0b1000001] }), 'FREQ=WEEKLY;BYDAY=SA,SU'],
    ['no end date', pattern({ endType: 0x2021, end: NO_END_DATE }), 'FREQ=WEEKLY;BYDAY=MO'],
    [
      'ends on a date (timed, no zone: last second shifted by the start difference)',
      pattern({ specific: [2], endType: 0x2021, end: m1601(2024, 3, 1) }),
      'FREQ=WEEKLY;BYDAY=MO;UNTIL=20240301T235959Z',
    ],
    ['daily period not whole days', pattern({ freq: 0x200a, type: 0, period: 1000 }), 'undecoded'],
    ['week without days', pattern({ specific: [0] }), 'undecoded'],
    ['nth above 5', pattern({ freq: 0x200c, type: 3, specific: [1, 6] }), 'undecoded'],
    ['yearly period not whole years', pattern({ freq: 0x200d, type: 2, period: 18, specific: [1] }), 'undecoded'],
    ['wrong version', pattern({ version: 0x3005 }), 'undecoded'],
    ['calendar type 9', pattern({ calendar: 9 }), 'undecoded'],
    ['unknown pattern type', pattern({ type: 7 }), 'undecoded'],
    ['too short', new Uint8Array(21), 'undecoded'],
    ['deleted list longer than the bytes', pattern({ deleted: [1, 2, 3] }).subarray(0, 50), 'undecoded'],
  ];
  for (const [name, bytes, expected] of cases) assert.equal(rule(bytes), expected, name);
  assert.equal(
    rule(pattern({ specific: [2], endType: 0x2021, end: m1601(2024, 3, 1) }), { allDay: true, start: 0, zone: null }),
    'FREQ=WEEKLY;BYDAY=MO;UNTIL=20240301',
  );
});

test('exception dates are the deleted occurrences that were not moved', () => {
  const bytes = pattern({
    specific: [2],
    deleted: [m1601(2024, 1, 15), m1601(2024, 1, 8), m1601(2024, 1, 22)],
    modified: [m1601(2024, 1, 22)],
  });
  const p = decodeRecurrence(bytes);
  assert.equal(p.modified, 1);
  assert.deepEqual(exceptionDates(p, { allDay: true, start: 0, zone: null }), ['2024-01-08', '2024-01-15']);
  // Start offset 600 min = 10:00 local; without a zone the event's start (10:00 UTC) gives the shift.
  assert.deepEqual(exceptionDates(p, timed), [Date.UTC(2024, 0, 8, 10), Date.UTC(2024, 0, 15, 10)]);
  const berlin = decodeTimeZoneStruct(zoneStruct(-60, 0, -60, [0, 10, 0, 5, 3, 0], [0, 3, 0, 5, 2, 0]));
  assert.deepEqual(exceptionDates(p, { ...timed, zone: berlin }), [Date.UTC(2024, 0, 8, 9), Date.UTC(2024, 0, 15, 9)]);
  // Offsets out of range are ignored.
  assert.equal(decodeRecurrence(pattern({ offsets: [2880, 600000] })).startOffset, 0);
  assert.equal(minutes1601ToMs(m1601(1970, 1, 1)), 0);
});

/** A PidLidTimeZoneStruct: biases, then standard and daylight SYSTEMTIME rules [year, month, weekday, week, hour, minute]. */
function zoneStruct(bias, standardBias, daylightBias, standard, daylight) {
  const out = new Uint8Array(48);
  const view = new DataView(out.buffer);
  view.setInt32(0, bias, true);
  view.setInt32(4, standardBias, true);
  view.setInt32(8, daylightBias, true);
  standard.forEach((v, i) => {
    view.setUint16(14 + i * 2, v, true);
  });
  daylight.forEach((v, i) => {
    view.setUint16(32 + i * 2, v, true);
  });
  return out;
}

test('time zone structures name their zone and convert local times', () => {
  const EU_STD = [0, 10, 0, 5];
  const EU_DST = [0, 3, 0, 5];
  const cases = [
    [zoneStruct(0, 0, -60, [...EU_STD, 2, 0], [...EU_DST, 1, 0]), 'Europe/London'],
    [zoneStruct(-60, 0, -60, [...EU_STD, 3, 0], [...EU_DST, 2, 0]), 'Europe/Berlin'],
    [zoneStruct(-120, 0, -60, [...EU_STD, 4, 0], [...EU_DST, 3, 0]), 'Europe/Athens'],
    [zoneStruct(60, 0, -60, [...EU_STD, 1, 0], [...EU_DST, 0, 0]), 'Atlantic/Azores'],
    [zoneStruct(300, 0, -60, [0, 11, 0, 1, 2, 0], [0, 3, 0, 2, 2, 0]), 'America/New_York'],
    [zoneStruct(480, 0, -60, [0, 11, 0, 1, 2, 0], [0, 3, 0, 2, 2, 0]), 'America/Los_Angeles'],
    [zoneStruct(-600, 0, -60, [0, 4, 0, 1, 3, 0], [0, 10, 0, 1, 2, 0]), 'Australia/Sydney'],
    [zoneStruct(-720, 0, -60, [0, 4, 0, 1, 3, 0], [0, 9, 0, 5, 2, 0]), 'Pacific/Auckland'],
    [zoneStruct(0, 0, 0, [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]), 'UTC'],
    [zoneStruct(-330, 0, 0, [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]), 'Quillbox-UTC+0530'],
    [zoneStruct(210, 0, -60, [0, 11, 0, 1, 2, 0], [0, 3, 0, 2, 2, 0]), 'Quillbox-UTC-0330-DST-0230'],
  ];
  for (const [bytes, id] of cases) assert.equal(decodeTimeZoneStruct(bytes)?.id, id, id);
  assert.equal(decodeTimeZoneStruct(zoneStruct(-900, 0, 0, [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0])), null);
  assert.equal(decodeTimeZoneStruct(new Uint8Array(47)), null);

  const berlin = decodeTimeZoneStruct(cases[1][0]);
  assert.equal(localToUtc(berlin, Date.UTC(2024, 6, 1, 12)), Date.UTC(2024, 6, 1, 10));
  assert.equal(localToUtc(berlin, Date.UTC(2024, 0, 1, 12)), Date.UTC(2024, 0, 1, 11));
  assert.equal(utcToLocal(berlin, Date.UTC(2024, 2, 31, 1)), Date.UTC(2024, 2, 31, 3));
  const sydney = decodeTimeZoneStruct(cases[6][0]);
  // Daylight across the year end in the southern hemisphere.
  assert.equal(localToUtc(sydney, Date.UTC(2024, 0, 15, 12)), Date.UTC(2024, 0, 15, 1));
  assert.equal(localToUtc(sydney, Date.UTC(2024, 5, 15, 12)), Date.UTC(2024, 5, 15, 2));
  // UNTIL for a timed event: the end date's last second in the zone.
  const p = decodeRecurrence(pattern({ specific: [2], endType: 0x2021, end: m1601(2024, 3, 1) }));
  assert.equal(recurrenceRule(p, { allDay: false, start: 0, zone: berlin }), 'FREQ=WEEKLY;BYDAY=MO;UNTIL=20240301T225959Z');
});
