// The contacts, calendar and notes export writers, checked line by line and,
// where Debian has them, read back by Python's vobject and icalendar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { unzipSync, strFromU8 } from 'fflate';
import { foldLine, escapeText } from '../src/explorer/page/exports/text-lines.js';
import { writeVcard } from '../src/explorer/page/exports/vcard.js';
import { writeGoogleCsv, writeOutlookCsv, outlookPhoneColumns } from '../src/explorer/page/exports/contacts-csv.js';
import { writeCalendar, triggerText } from '../src/explorer/page/exports/icalendar.js';
import { noteFileNames, writeNotesZip } from '../src/explorer/page/exports/notes-zip.js';
import { exportBaseName } from '../src/explorer/page/exports/export-files.js';

const EXPORT_TIME = Date.UTC(2024, 2, 7, 10, 15, 0);
const SYSTEM_PYTHON = '/usr/bin/python3';

/** @returns {import('../src/explorer/records/types.js').Contact} */
function contact(fields) {
  return { id: 'c', displayName: '', emails: [], phones: [], addresses: [], urls: [], categories: [], folder: 'Contacts', ...fields };
}

/** @returns {import('../src/explorer/records/types.js').CalendarEvent} */
function event(fields) {
  return { id: 'e', summary: '', start: 0, end: 0, allDay: false, attendees: [], categories: [], folder: 'Calendar', ...fields };
}

const cardLines = (c) => writeVcard([c], EXPORT_TIME).split('\r\n');

test('a contact with only a company is named after it and has empty name parts; one with nothing is Unknown', () => {
  const company = cardLines(contact({ company: 'Acme; Co' }));
  assert.ok(company.includes('FN:Acme\\; Co'));
  assert.ok(company.includes('N:;;;;'));
  assert.ok(company.includes('ORG:Acme\\; Co'));
  assert.ok(cardLines(contact({})).includes('FN:Unknown'));
  assert.ok(cardLines(contact({ phones: [{ number: '+49 30 1', type: 'cell' }] })).includes('FN:+49 30 1'));
});

test('vCard lines: types, addresses, escaping, revision time and CR LF ends', () => {
  const text = writeVcard(
    [
      contact({
        displayName: 'Jörg Müller',
        firstName: 'Jörg',
        lastName: 'Müller',
        department: 'Sales',
        emails: [
          { address: 'j@work.example', label: 'work' },
          { address: 'j\u0007@home.example', label: 'E-mail 2' },
        ],
        phones: [
          { number: '1', type: 'main' },
          { number: '2', type: 'other' },
        ],
        addresses: [{ type: 'other', city: 'Köln' }, { type: 'home' }],
        notes: 'line one\nline, two',
        categories: ['A,B', 'C'],
      }),
    ],
    EXPORT_TIME,
  );
  assert.ok(text.endsWith('END:VCARD\r\n'));
  assert.doesNotMatch(text.replaceAll('\r\n', ''), /\n/);
  const lines = text.split('\r\n');
  for (const expected of [
    'BEGIN:VCARD',
    'VERSION:3.0',
    'PRODID:-//Quillbox//Outlook Extractor//DE',
    'N:Müller;Jörg;;;',
    'FN:Jörg Müller',
    'ORG:;Sales',
    'EMAIL;TYPE=INTERNET,WORK:j@work.example',
    'EMAIL;TYPE=INTERNET:j @home.example',
    'TEL;TYPE=PREF:1',
    'TEL;TYPE=VOICE:2',
    'ADR;TYPE=POSTAL:;;;Köln;;;',
    'NOTE:line one\\nline\\, two',
    'CATEGORIES:A\\,B,C',
    'REV:20240307T101500Z',
  ]) {
    assert.ok(lines.includes(expected), expected);
  }
  assert.equal(lines.filter((l) => l.startsWith('ADR')).length, 1, 'an address without fields is left out');
});

test('long lines fold after 75 octets, then every 74, never inside a character', () => {
  for (const line of ['x'.repeat(200), `SUMMARY:${'ä'.repeat(100)}`, `NOTE:${'🙂'.repeat(60)}`]) {
    const folded = foldLine(line);
    const parts = folded.split('\r\n');
    assert.equal(parts.map((p, i) => (i === 0 ? p : p.slice(1))).join(''), line);
    parts.forEach((p, i) => {
      assert.ok(Buffer.byteLength(p) <= (i === 0 ? 75 : 75), `part ${i} too long`);
      if (i > 0) assert.equal(p[0], ' ');
      assert.ok(!p.includes('\uFFFD'));
    });
    assert.equal(Buffer.byteLength(parts[0]) > 72, true);
  }
  assert.equal(foldLine('short'), 'short');
  assert.equal(escapeText('a\\b;c,d\r\ne'), 'a\\\\b\\;c\\,d\\ne');
});

test('four work phones fill Business Phone, Business Phone 2, Other Phone, Primary Phone', () => {
  const columns = outlookPhoneColumns(contact({ phones: ['1', '2', '3', '4'].map((number) => ({ number, type: 'work' })) }));
  assert.deepEqual(
    [...columns],
    [
      ['Business Phone', '1'],
      ['Business Phone 2', '2'],
      ['Other Phone', '3'],
      ['Primary Phone', '4'],
    ],
  );
  const many = outlookPhoneColumns(contact({ phones: Array.from({ length: 12 }, (_, i) => ({ number: String(i), type: 'cell' })) }));
  assert.equal(many.size, 8, 'numbers with no free column are dropped');
});

test('CSV files start with a byte-order mark, quote what needs it and size their columns to the contacts', () => {
  const contacts = [
    contact({
      displayName: 'Ann "A" Lee',
      emails: [
        { address: 'a@x.example', label: 'home' },
        { address: 'b@x.example', label: '' },
        { address: 'c@x.example', label: 'work' },
      ],
    }),
    contact({ firstName: 'Bo', notes: 'one,\r\ntwo', addresses: [{ type: 'work', street: 'Main St 1', city: 'Town', postalCode: '123' }] }),
  ];
  const google = writeGoogleCsv(contacts);
  assert.ok(google.startsWith('\uFEFFName,Given Name,'));
  const header = google.slice(1).split('\r\n')[0].split(',');
  assert.ok(header.includes('E-mail 3 - Value') && !header.includes('E-mail 4 - Value'));
  assert.ok(header.includes('Phone 1 - Type') && header.includes('Website 1 - Value'));
  assert.ok(google.includes('"Ann ""A"" Lee"'));
  assert.ok(google.includes('* Home,a@x.example'));
  assert.ok(google.includes('"Main St 1\n123 Town"'));
  assert.ok(google.includes('"one,\r\ntwo"'));
  const outlook = writeOutlookCsv(contacts).slice(1).split('\r\n');
  const cols = outlook[0].split(',');
  const ann = outlook[1].split(',');
  assert.equal(ann[cols.indexOf('First Name')], '"Ann ""A"" Lee"');
  assert.equal(ann[cols.indexOf('E-mail 3 Address')], 'c@x.example');
  assert.equal(ann[cols.indexOf('E-mail 3 Type')], 'SMTP');
  assert.ok(writeOutlookCsv(contacts).includes('Bo,,,,,,,,Main St 1,Town,,123,'));
});

test('reminders become triggers in days, hours or minutes', () => {
  for (const [minutes, expected] of [
    [0, 'PT0S'],
    [1440, '-P1D'],
    [90, '-PT90M'],
    [120, '-PT2H'],
    [15, '-PT15M'],
  ]) {
    assert.equal(triggerText(minutes), expected);
  }
});

const BERLIN = {
  id: 'Europe/Berlin',
  offset: 60,
  daylight: { offset: 120, start: { month: 3, week: 5, weekday: 0, minutes: 120 }, end: { month: 10, week: 5, weekday: 0, minutes: 180 } },
};

test('calendar: all-day ends a day later, recurring timed events carry their zone, tasks follow events', () => {
  const text = writeCalendar({
    events: [
      event({ id: '1', summary: 'Holiday', start: '2024-05-01', end: '2024-05-01', allDay: true, busyStatus: 'free' }),
      event({
        id: '2',
        uid: 'abc@x',
        summary: 'Weekly',
        start: Date.UTC(2024, 2, 4, 8),
        end: Date.UTC(2024, 2, 4, 9),
        busyStatus: 'tentative',
        recurrence: { rrule: 'FREQ=WEEKLY;BYDAY=MO', exdates: [Date.UTC(2024, 2, 11, 8)], timezone: BERLIN },
        reminderMinutes: 1440,
        organizer: { name: 'Boss, Big', address: 'boss@x.example' },
        attendees: [
          { name: 'Room "1"', address: 'room@x.example', role: 'resource', status: 'accepted' },
          { name: 'x', address: 'not an address', role: 'required' },
        ],
      }),
      event({ id: '3', summary: 'Late', start: Date.UTC(2024, 2, 4, 8), end: Date.UTC(2024, 2, 4, 7) }),
    ],
    tasks: [
      {
        id: 't',
        title: 'Do it',
        completed: true,
        start: '2024-03-09',
        due: '2024-03-08',
        priority: 'high',
        categories: [],
        folder: 'Tasks',
      },
    ],
    exportTime: EXPORT_TIME,
  });
  const lines = text.replaceAll('\r\n ', '').split('\r\n');
  for (const expected of [
    'DTSTART;VALUE=DATE:20240501',
    'DTEND;VALUE=DATE:20240502',
    'TRANSP:TRANSPARENT',
    'BEGIN:VTIMEZONE',
    'TZID:Europe/Berlin',
    'TZOFFSETFROM:+0100',
    'TZOFFSETTO:+0200',
    'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU',
    'DTSTART:19700329T020000',
    'UID:abc@x',
    'DTSTART;TZID=Europe/Berlin:20240304T090000',
    'EXDATE;TZID=Europe/Berlin:20240311T090000',
    'STATUS:TENTATIVE',
    'TRIGGER:-P1D',
    'ORGANIZER;CN="Boss, Big":mailto:boss@x.example',
    'ATTENDEE;CN=Room  1;CUTYPE=RESOURCE;ROLE=NON-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:room@x.example',
    'DTSTART:20240304T080000Z',
    'DTEND:20240304T080000Z',
    'BEGIN:VTODO',
    'STATUS:COMPLETED',
    'PERCENT-COMPLETE:100',
    'PRIORITY:1',
    'DUE;VALUE=DATE:20240308',
  ]) {
    assert.ok(lines.includes(expected), expected);
  }
  assert.ok(!lines.some((l) => l.includes('not an address')));
  assert.ok(!lines.includes('DTSTART;VALUE=DATE:20240309'), 'a task start after its due date is left out');
  assert.match(lines.find((l) => l.startsWith('UID:') && l.endsWith('.local')) ?? '', /^UID:[0-9a-f]{14}@[a-z.-]+\.local$/);
  assert.ok(lines.indexOf('BEGIN:VTODO') > lines.lastIndexOf('END:VEVENT'));
});

test('notes: names cleaned, device names and repeats told apart; the ZIP holds CR LF text', () => {
  const notes = [
    { id: '1', title: 'Ideas', body: 'a\nb', modified: Date.UTC(2024, 0, 2, 12), categories: [], folder: 'Notes' },
    { id: '2', title: 'ideas', body: 'c', categories: [], folder: 'Notes' },
    { id: '3', title: 'CON', body: '', categories: [], folder: 'Notes' },
    { id: '4', title: '', body: '\n ..a/b: c?  \nrest', categories: [], folder: 'Notes', created: Date.UTC(1970, 0, 1) },
    { id: '5', title: '', body: '', categories: [], folder: 'Notes' },
  ];
  assert.deepEqual(noteFileNames(notes), ['Ideas.txt', 'ideas (2).txt', 'CON_.txt', 'a_b_ c_.txt', 'Note.txt']);
  const files = unzipSync(writeNotesZip(notes));
  assert.deepEqual(Object.keys(files), ['Ideas.txt', 'ideas (2).txt', 'CON_.txt', 'a_b_ c_.txt', 'Note.txt']);
  assert.match(strFromU8(files['Ideas.txt']), /^2024-01-02 \d\d:00\r\n\r\na\r\nb$/);
  assert.equal(strFromU8(files['ideas (2).txt']), 'c');
});

test('export names come from the Outlook file name', () => {
  for (const [name, expected] of [
    ['My Mailbox 2023.pst', 'my-mailbox-2023'],
    ['archive.backup.olm', 'archive-backup'],
    ['---.pst', 'outlook-export'],
    [`${'a'.repeat(70)}.ost`, 'a'.repeat(60)],
    ['Ünïcode Ñame.pst', 'ünïcode-ñame'],
  ]) {
    assert.equal(exportBaseName(name, 'outlook-export'), expected, name);
  }
});

const hasOracle =
  existsSync(SYSTEM_PYTHON) &&
  (() => {
    try {
      execFileSync(SYSTEM_PYTHON, ['-c', 'import vobject, icalendar']);
      return true;
    } catch {
      return false;
    }
  })();

test('Python reads the vCard and iCalendar files with the same names, addresses and events', {
  skip: !hasOracle && 'python3-vobject or python3-icalendar missing',
}, () => {
  const contacts = [
    contact({
      displayName: 'Zoë Ångström, PhD',
      firstName: 'Zoë',
      lastName: 'Ångström',
      emails: [{ address: 'zoe@example.org', label: 'work' }],
      notes: 'x'.repeat(300),
      photo: { mime: 'image/png', bytes: new Uint8Array(500).fill(7) },
    }),
    contact({
      company: 'Acme',
      emails: [
        { address: 'info@acme.example', label: '' },
        { address: 'b@acme.example', label: 'home' },
      ],
    }),
  ];
  const vcf = writeVcard(contacts, EXPORT_TIME);
  const read = JSON.parse(
    execFileSync(
      SYSTEM_PYTHON,
      [
        '-c',
        `
import sys, json, vobject
out = []
for card in vobject.readComponents(sys.stdin.read()):
    out.append({"fn": card.fn.value, "emails": [e.value for e in card.contents.get("email", [])], "photo": len(card.photo.value) if hasattr(card, "photo") else 0})
print(json.dumps(out))
`,
      ],
      { input: vcf },
    ).toString(),
  );
  assert.deepEqual(read, [
    { fn: 'Zoë Ångström, PhD', emails: ['zoe@example.org'], photo: 500 },
    { fn: 'Acme', emails: ['info@acme.example', 'b@acme.example'], photo: 0 },
  ]);

  const ics = writeCalendar({
    events: [
      event({
        id: '1',
        summary: 'Trip; to Köln, 2024',
        start: '2024-05-01',
        end: '2024-05-03',
        allDay: true,
        description: 'd'.repeat(200),
      }),
      event({
        id: '2',
        summary: 'Weekly',
        start: Date.UTC(2024, 2, 4, 8),
        end: Date.UTC(2024, 2, 4, 9),
        recurrence: { rrule: 'FREQ=WEEKLY;BYDAY=MO;COUNT=3', timezone: BERLIN },
      }),
    ],
    tasks: [{ id: 't', title: 'Task', completed: false, due: '2024-03-08', categories: ['x'], folder: 'Tasks' }],
    exportTime: EXPORT_TIME,
  });
  const cal = JSON.parse(
    execFileSync(
      SYSTEM_PYTHON,
      [
        '-c',
        `
import sys, json, icalendar
cal = icalendar.Calendar.from_ical(sys.stdin.read())
out = []
for c in cal.walk():
    if c.name in ("VEVENT", "VTODO"):
        start = c.get("dtstart") or c.get("due")
        out.append({"kind": c.name, "summary": str(c.get("summary")), "start": start.dt.isoformat()})
print(json.dumps(out))
`,
      ],
      { input: ics },
    ).toString(),
  );
  assert.deepEqual(cal, [
    { kind: 'VEVENT', summary: 'Trip; to Köln, 2024', start: '2024-05-01' },
    { kind: 'VEVENT', summary: 'Weekly', start: '2024-03-04T09:00:00+01:00' },
    { kind: 'VTODO', summary: 'Task', start: '2024-03-08' },
  ]);
});
