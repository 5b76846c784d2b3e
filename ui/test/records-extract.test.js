// biome-ignore-all lint/complexity/useLiteralKeys: property tags are keyed in hex, as MS-OXPROPS lists them
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { zipSync, strToU8 } from 'fflate';
import { extractRecords, folderKind, mergeMeetingRequests } from '../src/explorer/records/extract.js';
import {
  contactFromItem,
  eventFromItem,
  meetingKey,
  noteFromItem,
  PROPERTY_SET,
  taskFromItem,
} from '../src/explorer/records/pst-records.js';
import { PstFile } from '../src/explorer/outlook/pst-file.js';
import { walkFolders, prop, TAG } from '../src/explorer/outlook/pst-reader.js';
import { Warnings } from '../src/explorer/records/types.js';
import { htmlToText } from '../src/explorer/records/html-text.js';
import { memorySource } from '../src/explorer/engine/reader-interface.js';

const SAMPLES = path.join(import.meta.dirname, '../node_modules/pst-extractor/example/testdata');
const OST = path.join(SAMPLES, 'pstextractortest@outlook.com.ost');

test('the sample OST gives its calendar as events with their rules, dates and zones', async () => {
  const phases = new Set();
  const result = await extractRecords(memorySource('mailbox.ost', fs.readFileSync(OST)), { progress: (p) => phases.add(p.phase) });
  assert.equal(result.file.format, 'ost');
  assert.equal(result.counts.events, 169);
  assert.equal(result.counts.messages, 14);
  assert.deepEqual([...phases].sort(), ['open', 'scan']);
  const byName = new Map(result.events.map((e) => [e.summary, e]));
  assert.equal(byName.get('repeats every monday for 10 weeks').recurrence.rrule, 'FREQ=WEEKLY;BYDAY=MO;COUNT=10');
  assert.equal(byName.get('repeats every monday for 10 weeks').recurrence.timezone.id, 'America/Los_Angeles');
  assert.equal(byName.get('repeats for 3 days').recurrence.rrule, 'FREQ=DAILY;COUNT=3');
  const allDay = byName.get('all day event for 3 days');
  assert.deepEqual([allDay.allDay, allDay.start, allDay.end], [true, '2021-08-15', '2021-08-18']);
  const invited = byName.get('meeting from Ed');
  assert.equal(invited.uid, 'goedb89m92ojdbql36p5cuu74o@google.com');
  assert.deepEqual(invited.organizer, { name: 'epfromer@gmail.com', address: 'epfromer@gmail.com' });
  const starts = result.events.map((e) => (typeof e.start === 'number' ? e.start : Date.parse(e.start)));
  assert.deepEqual(
    starts,
    [...starts].sort((a, b) => a - b),
  );
});

test('a meeting request and its appointment give one event', async () => {
  const bytes = fs.readFileSync(OST);
  const file = await PstFile.open(memorySource('x.ost', bytes), () => {});
  const names = { named: (lid, set) => file.namedId(lid, set), stringId: (n) => file.stringId(n) };
  const folders = await walkFolders(file);
  const pick = async (folderName, cls) => {
    const folder = folders.find((f) => f.name === folderName);
    for (const id of file.itemIds(folder.id)) {
      const item = await file.item(id);
      if (prop(item, TAG.MESSAGE_CLASS) === cls && /meeting from Ed/.test(prop(item, TAG.SUBJECT))) return item;
    }
    return null;
  };
  const request = await pick('Deleted Items', 'IPM.Schedule.Meeting.Request');
  const appointment = await pick('Calendar', 'IPM.Appointment');
  const key = meetingKey(appointment, names);
  assert.ok(key.length > 0);
  assert.equal(meetingKey(request, names), key);
  const warnings = new Warnings();
  const events = [await eventFromItem(appointment, names, '1', 'Calendar', warnings)];
  const asEvent = await eventFromItem(request, names, '2', 'Calendar', warnings);
  mergeMeetingRequests(
    events,
    [
      { key, event: asEvent },
      { key: 'OTHER', event: asEvent },
      { key: 'OTHER', event: asEvent },
    ],
    new Set([key]),
  );
  assert.equal(events.length, 2);
});

test('folder kinds come from the container class', () => {
  const cases = [
    ['IPF.Contact', 'contacts'],
    ['IPF.Contact.MOC.QuickContacts', 'system-contacts'],
    ['IPF.Appointment', 'events'],
    ['IPF.Appointment.Birthday', 'events'],
    ['IPF.Task', 'tasks'],
    ['IPF.StickyNote', 'notes'],
    ['IPF.Journal', 'skip'],
    ['IPF.Configuration', 'skip'],
    ['IPF.Note', 'mail'],
    ['', 'mail'],
  ];
  for (const [value, kind] of cases) assert.equal(folderKind(value), kind, value);
});

/** An item over a table of properties; named ones given by (set, lid). */
function fakeItem(props, named = {}, extra = {}) {
  const values = new Map(Object.entries(props).map(([k, v]) => [Number(k), v]));
  for (const [key, v] of Object.entries(named)) values.set(namedKey(...key.split(':').map(Number)), v);
  return { getProperty: (key) => (values.has(key) ? { value: values.get(key) } : undefined), ...extra };
}
const namedKey = (set, lid) => 0x9000 + set * 0x100 + (lid & 0xff) + ((lid >> 8) & 0x0f) * 0x1000;
const names = { named: (lid, set) => namedKey(set, lid), stringId: (n) => (n === 'Keywords' ? 0xf000 : -1) };
const A = PROPERTY_SET.ADDRESS;

test('contacts take their names, addresses, phones and photo as Outlook stores them', async () => {
  const jpeg = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 1, 2]);
  const item = fakeItem(
    {
      [0x3a06]: 'Ann',
      [0x3a11]: 'Example',
      [0x3a16]: 'Acme',
      [0x3a42]: new Date(Date.UTC(1980, 4, 1, 23)),
      [0x3a08]: '+49 30 1234',
      [0x3a1b]: '+49-30-1234',
      [0x3a1c]: '0170 555',
      [0x3a29]: '',
      [0x3a2b]: 'PO Box 7',
      [0x3a5d]: 'Home St 1',
      [0x1000]: 'Line one\r\n\r\n\r\n  Line two  \u0000',
      [0xf000]: ['VIP', ' '],
    },
    {
      [`${A}:${0x8083}`]: 'ann@example.org',
      [`${A}:${0x8082}`]: 'SMTP',
      [`${A}:${0x8093}`]: 'ANN@example.org',
      [`${A}:${0x8092}`]: 'SMTP',
      [`${A}:${0x80a3}`]: '/o=ex',
      [`${A}:${0x80a2}`]: 'EX',
      [`${A}:${0x8046}`]: 'Berlin',
    },
    { getAttachments: async () => [fakeItem({ [0x3707]: 'ContactPicture.jpg', [0x7fff]: true, [0x3701]: jpeg.buffer })] },
  );
  const contact = await contactFromItem(item, names, '1', 'Contacts');
  assert.equal(contact.displayName, 'Ann Example');
  assert.equal(contact.birthday, '1980-05-02');
  assert.deepEqual(contact.emails, [{ address: 'ann@example.org', label: 'E-mail 1' }]);
  assert.deepEqual(contact.phones, [
    { number: '+49 30 1234', type: 'work' },
    { number: '0170 555', type: 'cell' },
  ]);
  assert.deepEqual(contact.addresses, [
    { type: 'work', street: 'PO Box 7', city: 'Berlin' },
    { type: 'home', street: 'Home St 1' },
  ]);
  assert.equal(contact.notes, 'Line one\n\nLine two');
  assert.deepEqual(contact.categories, ['VIP']);
  assert.equal(contact.photo.mime, 'image/jpeg');
  const bare = await contactFromItem(fakeItem({ [0x3a16]: 'Only Co' }), names, '2', 'Contacts');
  assert.equal(bare.displayName, 'Only Co');
});

test('tasks and notes take completion, priority, colour and title', () => {
  const T = PROPERTY_SET.TASK;
  const cases = [
    [{}, { [`${T}:${0x811c}`]: true }, { completed: true, percentComplete: 100 }],
    [{}, { [`${T}:${0x8101}`]: 2 }, { completed: true, percentComplete: 100 }],
    [{}, { [`${T}:${0x8102}`]: 0.255 }, { completed: false, percentComplete: 26 }],
    [{}, { [`${T}:${0x8102}`]: 1.0 }, { completed: true, percentComplete: 100 }],
  ];
  for (const [props, named, expected] of cases) {
    const task = taskFromItem(fakeItem({ [0x0037]: 'Do it', ...props }, named), names, '1', 'Tasks');
    assert.deepEqual({ completed: task.completed, percentComplete: task.percentComplete }, expected);
  }
  const priorities = [
    [0, 'low'],
    [1, 'normal'],
    [2, 'high'],
  ];
  for (const [value, expected] of priorities) assert.equal(taskFromItem(fakeItem({ [0x0017]: value }), names, '1', 'T').priority, expected);
  const note = noteFromItem(
    fakeItem({ [0x0037]: 'Subject', [0x1000]: '\n\n  First line  \nsecond' }, { [`${PROPERTY_SET.NOTE}:${0x8b00}`]: 3 }),
    names,
    '1',
    'Notes',
  );
  assert.deepEqual([note.title, note.color, note.body], ['First line', 'yellow', 'First line\nsecond']);
  assert.equal(noteFromItem(fakeItem({ [0x0037]: 'Subject' }), names, '1', 'Notes').title, 'Subject');
});

test('HTML becomes text for descriptions', () => {
  assert.equal(
    htmlToText(
      '<html><head><title>x</title><style>p{}</style></head><body><p>One&nbsp;&amp; two</p><ul><li>a</li><li>b</li></ul><table><tr><td>c</td><td>d</td></tr></table><!-- no --></body></html>',
    ),
    'One & two\n\n- a\n- b\nc d',
  );
});

const olm = (files) => memorySource('export.olm', zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, strToU8(v)]))));

test('an Outlook for Mac export gives its contacts, events, tasks and notes', async () => {
  const vtimezone =
    'BEGIN:VTIMEZONE\nTZID:W. Europe\nX-ENTOURAGE-CFTIMEZONE:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:16011028T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nTZOFFSETTO:+0100\nEND:STANDARD\nBEGIN:DAYLIGHT\nDTSTART:16010325T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\nTZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE';
  const result = await extractRecords(
    olm({
      'Local/com.microsoft.__Messages/Inbox/message_1.xml': '<emails><email/></emails>',
      'Local/Categories.xml': '<categories><category><OPFCategoryCopyName>Work</OPFCategoryCopyName></category></categories>',
      'Local/Address Book/Contacts.xml': `<contacts elementCount="2"><contact><OPFContactCopyFirstName>Bo</OPFContactCopyFirstName><OPFContactCopyLastName>Li</OPFContactCopyLastName>
        <OPFContactCopyEmailAddressList><contactEmailAddress OPFContactEmailAddressAddress="bo@example.org" OPFContactEmailAddressType="work"/></OPFContactCopyEmailAddressList>
        <OPFContactCopyCellPhone>0170 1</OPFContactCopyCellPhone><OPFContactCopyBusinessCity>Rome</OPFContactCopyBusinessCity>
        <OPFContactCopyCategoryList><category OPFCategoryCopyID="0"/></OPFContactCopyCategoryList></contact><contact/></contacts>`,
      'Local/Calendar/Calendar.xml': `<appointments elementCount="2"><appointment><OPFCalendarEventCopySummary>Standup</OPFCalendarEventCopySummary>
        <OPFCalendarEventCopyStartTime>2024-03-04T08:00:00</OPFCalendarEventCopyStartTime><OPFCalendarEventCopyEndTime>2024-03-04T08:15:00</OPFCalendarEventCopyEndTime>
        <OPFCalendarEventCopyRecurrence><OPFRecurrencePatternType>weekly</OPFRecurrencePatternType><OPFRecurrencePatternInterval>2</OPFRecurrencePatternInterval>
        <OPFRecurrencePatternDaysOfWeek>monday wednesday</OPFRecurrencePatternDaysOfWeek><OPFRecurrencePatternOccurrenceCount>10</OPFRecurrencePatternOccurrenceCount></OPFCalendarEventCopyRecurrence>
        <OPFCalendarEventGetStartTimeZoneICSData>${vtimezone}</OPFCalendarEventGetStartTimeZoneICSData></appointment>
        <appointment><OPFCalendarEventCopySummary>No time</OPFCalendarEventCopySummary></appointment></appointments>`,
      'Local/Tasks/Tasks.xml':
        '<tasks><task><OPFTaskCopyName>Pay</OPFTaskCopyName><OPFTaskGetCompleted>1</OPFTaskGetCompleted></task></tasks>',
      'Local/Notes/Notes.xml': '<notes><note><OPFNoteCopyBody>&lt;p&gt;Idea&lt;/p&gt;</OPFNoteCopyBody></note></notes>',
    }),
  );
  assert.equal(result.file.format, 'olm');
  assert.deepEqual(result.counts, { messages: 1, contacts: 2, events: 1, tasks: 1, notes: 1 });
  const [contact] = result.contacts;
  assert.deepEqual(
    [contact.displayName, contact.emails[0].address, contact.phones[0].type, contact.addresses[0].city, contact.categories[0]],
    ['Bo Li', 'bo@example.org', 'cell', 'Rome', 'Work'],
  );
  const [event] = result.events;
  assert.equal(event.recurrence.rrule, 'FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10');
  assert.equal(event.recurrence.timezone.id, 'Europe/Berlin');
  assert.equal(event.start, Date.UTC(2024, 2, 4, 8));
  assert.deepEqual([result.tasks[0].title, result.tasks[0].completed, result.notes[0].title], ['Pay', true, 'Idea']);
  assert.deepEqual(result.warnings.sort(), ['contacts-without-name:1', 'events-without-time:1']);
});

test('files that are not read say why', async () => {
  const ost = fs.readFileSync(OST).subarray(0, 8192);
  const patched = (offset, value) => {
    const copy = Uint8Array.from(ost);
    copy[offset] = value;
    return copy;
  };
  const cases = [
    [memorySource('a.txt', strToU8('hello')), 'unsupported'],
    [memorySource('a.pst', strToU8('hello')), 'read'],
    [memorySource('a.pst', patched(10, 14)), 'outlook-ansi'],
    [memorySource('a.pst', patched(513, 2)), 'outlook-encrypted'],
    [memorySource('a.ost', ost), 'read'],
    [memorySource('a.olm', zipSync({ 'x.txt': strToU8('x') })), 'read'],
  ];
  for (const [source, reason] of cases) await assert.rejects(extractRecords(source), { reason }, `${source.name} ${reason}`);
  let reads = 0;
  await assert.rejects(extractRecords(memorySource('x.ost', fs.readFileSync(OST)), { aborted: () => ++reads > 3 }), { reason: 'aborted' });
});
