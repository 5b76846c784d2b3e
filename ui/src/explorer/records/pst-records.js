// @ts-check
// Contacts (MS-OXOCNTC), calendar items (MS-OXOCAL), tasks (MS-OXOTASK) and
// notes (MS-OXONOTE) out of a PST or OST item's properties. Named properties
// are looked up through the file's name-to-id map, never by fixed tags.
import { bytesProp, itemBodies, numberProp, prop, senderPerson, sentRepresenting, TAG, timeProp } from '../outlook/pst-reader.js';
import { buildPerson, isPlainAddress, text } from '../outlook/persons.js';
import { rtfToText } from '../outlook/rtf-text.js';
import { htmlToText, normalizeText } from './html-text.js';
import { decodeRecurrence, exceptionDates, recurrenceRule } from './recurrence.js';
import { decodeTimeZoneStruct } from './time-zone.js';
import { allDayDate, nextDay } from './types.js';

/** @typedef {import('./types.js').Contact} Contact */
/** @typedef {import('./types.js').CalendarEvent} CalendarEvent */
/** @typedef {import('./types.js').Task} Task */
/** @typedef {import('./types.js').Note} Note */
/** @typedef {import('./types.js').Warnings} Warnings */
/** @typedef {import('../outlook/pst-reader.js').PropertyBag} PropertyBag */

/** The library's indexes of the property sets. */
export const PROPERTY_SET = Object.freeze({ COMMON: 1, ADDRESS: 2, APPOINTMENT: 4, MEETING: 5, NOTE: 8, TASK: 10 });

/**
 * What the builders need of the opened file.
 * @typedef {{named: (lid: number, set: number) => number, stringId: (name: string) => number}} NameMap
 */

/**
 * A text property without the MAPI subject prefix, NULs and outer space.
 * @param {PropertyBag} item
 * @param {number} key
 */
function clean(item, key) {
  let value = text(prop(item, key));
  if (value.charCodeAt(0) === 1) value = value.slice(2);
  // biome-ignore lint/suspicious/noControlCharactersInRegex: NUL is what it removes
  return value.replace(/\u0000/g, '').trim();
}

/**
 * Puts the non-empty values into a record.
 * @param {Record<string, unknown>} record
 * @param {Record<string, string | undefined>} values
 */
function assignPresent(record, values) {
  for (const [key, value] of Object.entries(values)) if (value) record[key] = value;
}

/**
 * The notes or description of an item: plain body, else RTF, else HTML.
 * @param {PropertyBag} item
 */
export function itemText(item) {
  const bodies = itemBodies(item);
  return normalizeText(bodies.text) || normalizeText(rtfToText(bodies.rtf)) || htmlToText(bodies.html);
}

/**
 * The categories: the "Keywords" named property, else the library's colour categories.
 * @param {PropertyBag & {colorCategories?: string[]}} item
 * @param {NameMap} names
 */
function categories(item, names) {
  const value = prop(item, names.stringId('Keywords'));
  if (Array.isArray(value)) return value.filter((v) => typeof v === 'string' && v.trim()).map((v) => v.trim());
  try {
    return (item.colorCategories ?? []).filter(Boolean);
  } catch {
    return [];
  }
}

/** Phone properties in the order they are taken, with their types. */
const PHONES = /** @type {const} */ ([
  [0x3a08, 'work'],
  [0x3a1b, 'work'],
  [0x3a09, 'home'],
  [0x3a2f, 'home'],
  [0x3a1c, 'cell'],
  [0x3a24, 'fax'],
  [0x3a25, 'fax'],
  [0x3a21, 'pager'],
  [0x3a57, 'main'],
  [0x3a1a, 'main'],
  [0x3a1f, 'other'],
  [0x3a1e, 'other'],
  [0x3a1d, 'other'],
  [0x3a02, 'other'],
]);

/** Address fields: street, city, region, postal code, country, post-office box. */
const ADDRESSES = /** @type {const} */ ([
  ['work', [0x3a29, 0x3a27, 0x3a28, 0x3a2a, 0x3a26, 0x3a2b], [0x8045, 0x8046, 0x8047, 0x8048, 0x8049, 0x804a]],
  ['home', [0x3a5d, 0x3a59, 0x3a5c, 0x3a5b, 0x3a5a, 0x3a5e], null],
  ['other', [0x3a64, 0x3a5f, 0x3a62, 0x3a61, 0x3a60, 0x3a63], null],
]);

/**
 * A date property as "YYYY-MM-DD".
 * @param {PropertyBag} item
 * @param {number} key
 */
function dateProp(item, key) {
  const ms = timeProp(item, key);
  return ms ? allDayDate(ms) : undefined;
}

/**
 * A contact from an IPM.Contact item.
 * @param {PropertyBag & {getAttachments?: () => Promise<PropertyBag[]>}} item
 * @param {NameMap} names
 * @param {string} id
 * @param {string} folder
 * @returns {Promise<Contact>}
 */
export async function contactFromItem(item, names, id, folder) {
  const address = (/** @type {number} */ lid) => names.named(lid, PROPERTY_SET.ADDRESS);
  /** @type {Contact} */
  const contact = { id, displayName: '', emails: [], phones: [], addresses: [], urls: [], categories: categories(item, names), folder };
  assignPresent(contact, {
    firstName: clean(item, 0x3a06),
    lastName: clean(item, 0x3a11),
    middleName: clean(item, 0x3a44),
    prefix: clean(item, 0x3a45),
    suffix: clean(item, 0x3a05),
    nickname: clean(item, 0x3a4f),
    company: clean(item, 0x3a16),
    department: clean(item, 0x3a18),
    jobTitle: clean(item, 0x3a17),
    birthday: dateProp(item, 0x3a42),
    anniversary: dateProp(item, 0x3a41),
  });

  const seenMail = new Set();
  /** @param {string} value @param {string} label */
  const addMail = (value, label) => {
    const lower = value.toLowerCase();
    if (!isPlainAddress(value) || seenMail.has(lower)) return;
    seenMail.add(lower);
    contact.emails.push({ address: value, label });
  };
  [
    [0x8083, 0x8082],
    [0x8093, 0x8092],
    [0x80a3, 0x80a2],
  ].forEach(([mail, type], index) => {
    const kind = clean(item, address(type)).toUpperCase();
    const value = clean(item, address(mail));
    if ((kind === 'SMTP' || kind === '') && isPlainAddress(value)) addMail(value, `E-mail ${index + 1}`);
    else if (index === 0) {
      const smtp = [clean(item, 0x39fe), clean(item, 0x5d01)].find(isPlainAddress);
      if (smtp) addMail(smtp, 'E-mail 1');
    }
  });
  if (contact.emails.length === 0) {
    const person = buildPerson('', prop(item, TAG.ADDRTYPE), prop(item, TAG.EMAIL_ADDRESS), prop(item, TAG.SMTP_ADDRESS));
    if (person?.address) addMail(person.address, 'E-mail 1');
  }

  const seenPhones = new Set();
  for (const [key, type] of PHONES) {
    const number = clean(item, key);
    if (!number) continue;
    const digits = number.replace(/\D/g, '') || number;
    if (seenPhones.has(digits)) continue;
    seenPhones.add(digits);
    contact.phones.push({ number, type });
  }

  for (const [type, keys, fallbacks] of ADDRESSES) {
    const values = keys.map((key, i) => clean(item, key) || (fallbacks ? clean(item, address(fallbacks[i])) : ''));
    const [street, city, region, postalCode, country, box] = values;
    /** @type {import('./types.js').ContactAddress} */
    const entry = { type };
    assignPresent(entry, { street: street || box, city, region, postalCode, country });
    if (Object.keys(entry).length > 1) contact.addresses.push(entry);
  }

  for (const url of [clean(item, 0x3a51), clean(item, 0x3a50), clean(item, address(0x802b))]) {
    if (url && !contact.urls.includes(url)) contact.urls.push(url);
  }
  const notes = itemText(item);
  if (notes) contact.notes = notes;

  try {
    for (const attachment of (await item.getAttachments?.()) ?? []) {
      const name = text(prop(attachment, TAG.ATTACH_LONG_FILENAME)) || text(prop(attachment, TAG.ATTACH_FILENAME));
      if (prop(attachment, 0x7fff) !== true && !/^contactphoto/i.test(name)) continue;
      const bytes = bytesProp(attachment, TAG.ATTACH_DATA);
      if (!bytes || bytes.length < 4) continue;
      contact.photo = { mime: imageType(bytes, text(prop(attachment, TAG.ATTACH_MIME_TAG))), bytes };
      break;
    }
  } catch {
    // A contact keeps its fields when its photo cannot be read.
  }

  const joined = [contact.prefix, contact.firstName, contact.middleName, contact.lastName, contact.suffix].filter(Boolean).join(' ');
  contact.displayName =
    clean(item, TAG.DISPLAY_NAME) || joined || clean(item, address(0x8005)) || contact.company || contact.emails[0]?.address || '';
  return contact;
}

/**
 * The type of an image from its first bytes, else the declared image type, else JPEG.
 * @param {Uint8Array} bytes
 * @param {string} declared
 */
export function imageType(bytes, declared) {
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return 'image/jpeg';
  if (bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return 'image/png';
  if (bytes[0] === 0x47 && bytes[1] === 0x49 && bytes[2] === 0x46) return 'image/gif';
  if (bytes[0] === 0x42 && bytes[1] === 0x4d) return 'image/bmp';
  return /^image\/[\w.+-]+$/i.test(declared.trim()) ? declared.trim().toLowerCase() : 'image/jpeg';
}

/** @param {Uint8Array} bytes */
const hex = (bytes) =>
  Array.from(bytes, (b) => b.toString(16).padStart(2, '0'))
    .join('')
    .toUpperCase();

/**
 * The event's uid from its global object ids (MS-OXOCAL 2.2.1.27).
 * @param {PropertyBag} item
 * @param {NameMap} names
 */
export function eventUid(item, names) {
  const global = bytesProp(item, names.named(0x0003, PROPERTY_SET.MEETING));
  if (global && global.length > 52 && new TextDecoder().decode(global.subarray(40, 48)) === 'vCal-Uid' && global[48] === 1) {
    const end = global.indexOf(0, 52);
    const uid = new TextDecoder().decode(global.subarray(52, end < 0 ? global.length : end)).trim();
    if (uid) return uid;
  }
  const cleanId = bytesProp(item, names.named(0x0023, PROPERTY_SET.MEETING));
  if (cleanId && cleanId.length > 0) return hex(cleanId);
  return global && global.length > 0 ? hex(global) : '';
}

/**
 * The key that matches a meeting request to its appointment: the clean global object id.
 * @param {PropertyBag} item
 * @param {NameMap} names
 */
export function meetingKey(item, names) {
  const cleanId = bytesProp(item, names.named(0x0023, PROPERTY_SET.MEETING));
  return cleanId && cleanId.length > 0 ? hex(cleanId) : '';
}

/** Busy status values. */
const BUSY = /** @type {const} */ (['free', 'tentative', 'busy', 'oof']);
/** Recipient track status → attendee status. */
const TRACK = /** @type {Record<number, 'tentative' | 'accepted' | 'declined' | 'needs-action'>} */ ({
  2: 'tentative',
  3: 'accepted',
  4: 'declined',
  5: 'needs-action',
});

/**
 * A calendar event, or null when it has no start.
 * @param {PropertyBag & {getRecipients?: () => Promise<PropertyBag[]>}} item
 * @param {NameMap} names
 * @param {string} id
 * @param {string} folder
 * @param {Warnings} warnings
 * @returns {Promise<CalendarEvent | null>}
 */
export async function eventFromItem(item, names, id, folder, warnings) {
  const appointment = (/** @type {number} */ lid) => names.named(lid, PROPERTY_SET.APPOINTMENT);
  const startMs = timeProp(item, appointment(0x820d));
  if (!startMs) {
    warnings.add('events-without-time');
    return null;
  }
  let endMs = timeProp(item, appointment(0x820e));
  if (endMs < startMs) endMs = startMs;
  const allDay = prop(item, appointment(0x8215)) === true;
  /** @type {CalendarEvent} */
  const event = {
    id,
    summary: clean(item, TAG.SUBJECT),
    start: startMs,
    end: endMs,
    allDay,
    attendees: [],
    categories: categories(item, names),
    folder,
  };
  if (allDay) {
    event.start = allDayDate(startMs);
    const end = allDayDate(endMs);
    event.end = end > event.start ? end : nextDay(event.start);
  }
  const recurBytes = bytesProp(item, appointment(0x8216));
  if (prop(item, appointment(0x8223)) === true || recurBytes) {
    const pattern = decodeRecurrence(recurBytes);
    if (!pattern) {
      event.recurrence = { undecoded: true };
      warnings.add('recurrence-undecoded');
    } else {
      const zone = allDay ? null : decodeTimeZoneStruct(bytesProp(item, appointment(0x8233)));
      const context = { allDay, start: startMs, zone };
      /** @type {import('./types.js').EventRecurrence} */
      const recurrence = { rrule: recurrenceRule(pattern, context) };
      const exdates = exceptionDates(pattern, context);
      if (exdates.length > 0) recurrence.exdates = exdates;
      if (zone) recurrence.timezone = zone;
      event.recurrence = recurrence;
      if (pattern.modified > 0) warnings.add('recurrence-exceptions-dropped', pattern.modified);
    }
  }
  let recipients = [];
  try {
    recipients = (await item.getRecipients?.()) ?? [];
  } catch {
    recipients = [];
  }
  for (const recipient of recipients) {
    const track = numberProp(recipient, 0x5fff);
    if (track === 1 || (numberProp(recipient, 0x5ffd) & 2) !== 0) continue;
    const person = buildPerson(
      prop(recipient, TAG.DISPLAY_NAME),
      prop(recipient, TAG.ADDRTYPE),
      prop(recipient, TAG.EMAIL_ADDRESS),
      prop(recipient, TAG.SMTP_ADDRESS),
    );
    if (!person) continue;
    const type = numberProp(recipient, TAG.RECIPIENT_TYPE);
    /** @type {import('./types.js').Attendee} */
    const attendee = { role: type === 2 ? 'optional' : type === 3 ? 'resource' : 'required' };
    if (person.name) attendee.name = person.name;
    if (person.address) attendee.address = person.address;
    if (TRACK[track]) attendee.status = TRACK[track];
    event.attendees.push(attendee);
  }
  if (event.attendees.length > 0) {
    const organizer = sentRepresenting(item) ?? senderPerson(item);
    if (organizer) {
      event.organizer = {};
      if (organizer.name) event.organizer.name = organizer.name;
      if (organizer.address) event.organizer.address = organizer.address;
    }
  }
  const uid = eventUid(item, names);
  if (uid) event.uid = uid;
  const location = clean(item, appointment(0x8208));
  if (location) event.location = location;
  const description = itemText(item);
  if (description) event.description = description;
  const common = (/** @type {number} */ lid) => names.named(lid, PROPERTY_SET.COMMON);
  const delta = numberProp(item, common(0x8501));
  if (prop(item, common(0x8503)) === true && delta >= 0 && delta <= 525_600) event.reminderMinutes = delta;
  const busyValue = prop(item, appointment(0x8205));
  if (typeof busyValue === 'number') event.busyStatus = BUSY[busyValue] ?? 'busy';
  const created = timeProp(item, TAG.CREATION_TIME);
  if (created) event.created = created;
  const modified = timeProp(item, TAG.LAST_MODIFICATION_TIME);
  if (modified) event.modified = modified;
  return event;
}

/**
 * A task from an IPM.Task item.
 * @param {PropertyBag} item
 * @param {NameMap} names
 * @param {string} id
 * @param {string} folder
 * @returns {Task}
 */
export function taskFromItem(item, names, id, folder) {
  const task = (/** @type {number} */ lid) => names.named(lid, PROPERTY_SET.TASK);
  const fraction = prop(item, task(0x8102));
  const percent = typeof fraction === 'number' ? Math.min(100, Math.max(0, Math.round(fraction * 100))) : undefined;
  const completed = prop(item, task(0x811c)) === true || numberProp(item, task(0x8101)) === 2 || percent === 100;
  /** @type {Task} */
  const record = { id, title: clean(item, TAG.SUBJECT), completed, categories: categories(item, names), folder };
  if (completed) record.percentComplete = 100;
  else if (percent !== undefined) record.percentComplete = percent;
  const description = itemText(item);
  if (description) record.description = description;
  assignPresent(record, { due: dateProp(item, task(0x8105)), start: dateProp(item, task(0x8104)) });
  const importance = prop(item, 0x0017);
  if (typeof importance === 'number') record.priority = importance === 0 ? 'low' : importance >= 2 ? 'high' : 'normal';
  return record;
}

/** Note colours by value. */
const NOTE_COLORS = /** @type {const} */ (['blue', 'green', 'pink', 'yellow', 'white']);

/**
 * A note from an IPM.StickyNote item.
 * @param {PropertyBag} item
 * @param {NameMap} names
 * @param {string} id
 * @param {string} folder
 * @returns {Note}
 */
export function noteFromItem(item, names, id, folder) {
  const body = itemText(item);
  const firstLine = body.split('\n').find((line) => line.trim() !== '');
  /** @type {Note} */
  const note = {
    id,
    title: firstLine ? firstLine.trim().slice(0, 200) : clean(item, TAG.SUBJECT),
    body,
    categories: categories(item, names),
    folder,
  };
  const color = prop(item, names.named(0x8b00, PROPERTY_SET.NOTE));
  if (typeof color === 'number' && NOTE_COLORS[color]) note.color = NOTE_COLORS[color];
  const created = timeProp(item, TAG.CREATION_TIME);
  if (created) note.created = created;
  const modified = timeProp(item, TAG.LAST_MODIFICATION_TIME);
  if (modified) note.modified = modified;
  return note;
}
