// @ts-check
// Contacts, calendar events, tasks and notes of an Outlook for Mac export:
// the item files (Contacts.xml, Calendar.xml, Tasks.xml, Notes.xml) beside
// the message folders, read whole and mapped by their element names.
import { openOlmArchive } from '../olm/olm-reader.js';
import { readEntry } from '../olm/zip.js';
import { children, parseXml, textOf } from '../olm/xml.js';
import { olmTime } from '../olm/olm-message.js';
import { isPlainAddress } from '../outlook/persons.js';
import { htmlToText, normalizeText } from './html-text.js';
import { allDayDate, finish, nextDay, RecordsError, Warnings } from './types.js';
import { zoneId } from './time-zone.js';
import { imageType } from './pst-records.js';

/** @typedef {import('../olm/xml.js').XmlElement} XmlElement */
/** @typedef {import('./types.js').RecordsResult} RecordsResult */
/** @typedef {import('./types.js').Contact} Contact */
/** @typedef {import('./types.js').CalendarEvent} CalendarEvent */
/** @typedef {import('./time-zone.js').TimeZone} TimeZone */

/** Largest contact photo taken (8 MiB). */
const MAX_PHOTO_BYTES = 8_388_608;
/** How long the work runs before it lets the page paint (ms). */
const YIELD_EVERY_MS = 30;
/** Message files, only counted. */
const MESSAGE_FILE = /^(Local|Accounts\/[^/]+)\/com\.microsoft\.__Messages\/.+\/message_[^/]*\.xml$/i;
/** The item files and their kinds. */
const ITEM_FILE = /^(?:(Local)|Accounts\/([^/]+))\/(?:.*\/)?(Calendar|Contacts|Tasks|Notes)\.xml$/i;
const DAY_NAMES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
const DAY_WORDS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];

/**
 * The text of the first child whose name ends with one of the suffixes (case ignored).
 * @param {XmlElement} item
 * @param {...string} suffixes
 */
function field(item, ...suffixes) {
  for (const suffix of suffixes) {
    const lower = suffix.toLowerCase();
    const found = item.children.find((c) => c.name.toLowerCase().endsWith(lower));
    if (found)
      return (
        textOf(found)
          // biome-ignore lint/suspicious/noControlCharactersInRegex: NUL is what it removes
          .replace(/\u0000/g, '')
          .trim()
      );
  }
  return '';
}

/**
 * A child element whose name ends with a suffix.
 * @param {XmlElement} item
 * @param {string} suffix
 */
function element(item, suffix) {
  const lower = suffix.toLowerCase();
  return item.children.find((c) => c.name.toLowerCase().endsWith(lower));
}

/** @param {string} value */
const flag = (value) => /^(1|true|yes)$/i.test(value.trim());

/**
 * A date "YYYY-MM-DD" from an export time.
 * @param {string} value
 */
function dateOf(value) {
  const ms = olmTime(value);
  return ms ? allDayDate(ms) : undefined;
}

/**
 * Category names of an item, through the category list of the export.
 * @param {XmlElement} item
 * @param {Map<string, string>} categoryNames
 */
function categoriesOf(item, categoryNames) {
  const list = item.children.find((c) => /categor/i.test(c.name));
  if (!list) return [];
  const refs =
    list.children.length > 0 ? list.children.map((c) => Object.values(c.attributes)[0] ?? textOf(c)) : textOf(list).split(/[,;]/);
  return refs
    .map((r) => r.trim())
    .filter(Boolean)
    .map((r) => categoryNames.get(r) ?? r);
}

/**
 * A contact from an OPFContact item.
 * @param {XmlElement} item
 * @param {string} id
 * @param {string} folder
 * @param {Map<string, string>} categoryNames
 * @param {(name: string) => Promise<Uint8Array | null>} readArchived
 * @returns {Promise<Contact>}
 */
async function contactOf(item, id, folder, categoryNames, readArchived) {
  /** @type {Contact} */
  const contact = {
    id,
    displayName: '',
    emails: [],
    phones: [],
    addresses: [],
    urls: [],
    categories: categoriesOf(item, categoryNames),
    folder,
  };
  /** @type {Record<string, string | undefined>} */
  const names = {
    firstName: field(item, 'FirstName'),
    middleName: field(item, 'MiddleName'),
    lastName: field(item, 'LastName'),
    prefix: field(item, 'NamePrefix', 'Title'),
    suffix: field(item, 'NameSuffix', 'Suffix'),
    nickname: field(item, 'NickName'),
    company: field(item, 'BusinessCompany', 'Company'),
    department: field(item, 'BusinessDepartment', 'Department'),
    jobTitle: field(item, 'BusinessTitle', 'JobTitle'),
    birthday: dateOf(field(item, 'Birthday')),
    anniversary: dateOf(field(item, 'Anniversary')),
  };
  for (const [key, value] of Object.entries(names)) if (value) /** @type {Record<string, unknown>} */ (contact)[key] = value;
  const seen = new Set();
  /** @param {string} address @param {string} label */
  const addMail = (address, label) => {
    const value = address.trim();
    if (!isPlainAddress(value) || seen.has(value.toLowerCase())) return;
    seen.add(value.toLowerCase());
    contact.emails.push({ address: value, label });
  };
  addMail(field(item, 'DefaultEmailAddress'), 'default');
  for (const entry of element(item, 'EmailAddressList')?.children ?? []) {
    addMail(
      entry.attributes.OPFContactEmailAddressAddress ?? textOf(entry),
      (entry.attributes.OPFContactEmailAddressType ?? 'other').trim() || 'other',
    );
  }
  const seenPhones = new Set();
  for (const c of item.children) {
    const name = c.name.replace(/^OPFContactCopy/i, '');
    if (!/(phone|fax|pager|mobile)/i.test(name)) continue;
    const number = textOf(c).trim();
    const digits = number.replace(/\D/g, '') || number;
    if (!number || seenPhones.has(digits)) continue;
    seenPhones.add(digits);
    const type = /fax/i.test(name)
      ? 'fax'
      : /pager/i.test(name)
        ? 'pager'
        : /(cell|mobile)/i.test(name)
          ? 'cell'
          : /main/i.test(name)
            ? 'main'
            : /(business|work)/i.test(name)
              ? 'work'
              : /home/i.test(name)
                ? 'home'
                : 'other';
    contact.phones.push({ number, type });
  }
  for (const [type, word] of /** @type {const} */ ([
    ['work', 'Business'],
    ['home', 'Home'],
    ['other', 'Other'],
  ])) {
    /** @type {import('./types.js').ContactAddress} */
    const address = { type };
    const parts = {
      street: field(item, `${word}StreetAddress`, `${word}Street`),
      city: field(item, `${word}City`),
      region: field(item, `${word}State`, `${word}Region`),
      postalCode: field(item, `${word}Zip`, `${word}PostalCode`),
      country: field(item, `${word}Country`),
    };
    for (const [key, value] of Object.entries(parts)) if (value) /** @type {Record<string, unknown>} */ (address)[key] = value;
    if (Object.keys(address).length > 1) contact.addresses.push(address);
  }
  for (const url of [field(item, 'BusinessHomePage'), field(item, 'HomeWebPage', 'PersonalHomePage'), field(item, 'WebPage')]) {
    if (url && !contact.urls.includes(url)) contact.urls.push(url);
  }
  const notes = field(item, 'Notes');
  if (notes) contact.notes = /<[a-z!]/i.test(notes) ? htmlToText(notes) : normalizeText(notes);
  const image = field(item, 'ContactImage');
  if (image) {
    let bytes = await readArchived(image);
    if (!bytes && /^[A-Za-z0-9+/=\s]+$/.test(image) && image.length <= (MAX_PHOTO_BYTES * 4) / 3 + 4) {
      try {
        bytes = Uint8Array.from(atob(image.replace(/\s+/g, '')), (c) => c.charCodeAt(0));
      } catch {
        bytes = null;
      }
    }
    if (bytes && bytes.length >= 4 && bytes.length <= MAX_PHOTO_BYTES) contact.photo = { mime: imageType(bytes, ''), bytes };
  }
  const joined = [contact.prefix, contact.firstName, contact.middleName, contact.lastName, contact.suffix].filter(Boolean).join(' ');
  contact.displayName = field(item, 'DisplayName') || joined || contact.company || contact.emails[0]?.address || '';
  return contact;
}

/**
 * A time zone from VTIMEZONE text (RFC 5545 3.6.5): the standard and daylight
 * offsets and their yearly rules.
 * @param {string} ics
 * @returns {TimeZone | null}
 */
export function zoneFromIcs(ics) {
  if (!/BEGIN:VTIMEZONE/i.test(ics)) return null;
  const unfolded = ics.replace(/\r?\n[ \t]/g, '');
  /** @param {string} kind */
  const block = (kind) => new RegExp(`BEGIN:${kind}([\\s\\S]*?)END:${kind}`, 'i').exec(unfolded)?.[1] ?? '';
  /** @param {string} text */
  const offsetOf = (text) => {
    const m = /TZOFFSETTO:([+-])(\d{2})(\d{2})/i.exec(text);
    return m ? (m[1] === '-' ? -1 : 1) * (Number(m[2]) * 60 + Number(m[3])) : null;
  };
  /** @param {string} text */
  const ruleOf = (text) => {
    const rule = /RRULE:([^\r\n]*)/i.exec(text)?.[1] ?? '';
    const month = Number(/BYMONTH=(\d+)/i.exec(rule)?.[1]);
    const day = /BYDAY=(-?\d)([A-Z]{2})/i.exec(rule);
    const start = /DTSTART[^:]*:\d{8}T(\d{2})(\d{2})/i.exec(text);
    if (!month || !day || !start) return null;
    const week = Number(day[1]) < 0 ? 5 : Number(day[1]);
    const weekday = DAY_NAMES.indexOf(day[2].toUpperCase());
    if (weekday < 0 || week < 1 || week > 5) return null;
    return { month, week, weekday, minutes: Number(start[1]) * 60 + Number(start[2]) };
  };
  const standard = block('STANDARD');
  const daylight = block('DAYLIGHT');
  const offset = offsetOf(standard) ?? offsetOf(daylight);
  if (offset === null) return null;
  const name = /X-ENTOURAGE-CFTIMEZONE:([^\r\n]+)/i.exec(unfolded)?.[1]?.trim() ?? '';
  const tzid = /TZID:([^\r\n]+)/i.exec(unfolded)?.[1]?.trim() ?? '';
  /** @type {TimeZone} */
  const zone = { id: '', offset };
  const daylightOffset = offsetOf(daylight);
  const startRule = ruleOf(daylight);
  const endRule = ruleOf(standard);
  if (daylightOffset !== null && startRule && endRule && daylightOffset !== offset)
    zone.daylight = { offset: daylightOffset, start: startRule, end: endRule };
  const looksLikeZone = (/** @type {string} */ v) => /^[A-Za-z]+(?:\/[A-Za-z0-9_+-]+)+$/.test(v) || v === 'UTC';
  zone.id = looksLikeZone(name) ? name : looksLikeZone(tzid) ? tzid : '';
  if (!zone.id) zone.id = zoneId(zone);
  return zone;
}

/**
 * The recurrence rule of an OPFCalendarEventCopyRecurrence element.
 * @param {XmlElement} recurrence
 * @param {boolean} allDay
 * @returns {string | null}
 */
export function olmRecurrenceRule(recurrence, allDay) {
  const value = (/** @type {string} */ suffix) => field(recurrence, `OPFRecurrencePattern${suffix}`) || field(recurrence, suffix);
  const kind = value('Type').toLowerCase();
  const interval = Math.max(1, Number(value('Interval')) || 1);
  const days = value('DaysOfWeek')
    .toLowerCase()
    .split(/[\s,;]+/)
    .map((d) => DAY_WORDS.findIndex((w) => w.startsWith(d.slice(0, 2)) && d.length >= 2))
    .filter((d) => d >= 0);
  const ordered = [1, 2, 3, 4, 5, 6, 0].filter((d) => days.includes(d)).map((d) => DAY_NAMES[d]);
  const dayOfMonth = Number(value('DayOfMonth'));
  const month = Number(value('MonthOfYear'));
  const instance = Number(value('Instance') || value('WeekOfMonth'));
  const parts = [];
  if (kind.includes('daily')) parts.push('FREQ=DAILY');
  else if (kind.includes('weekly')) parts.push('FREQ=WEEKLY');
  else if (kind.includes('monthly')) parts.push('FREQ=MONTHLY');
  else if (kind.includes('yearly')) parts.push('FREQ=YEARLY');
  else return null;
  if (interval > 1) parts.push(`INTERVAL=${interval}`);
  if (kind.includes('yearly') && month >= 1 && month <= 12) parts.push(`BYMONTH=${month}`);
  const relative = kind.includes('relative');
  if (kind.includes('weekly')) {
    if (ordered.length === 0) return null;
    parts.push(`BYDAY=${ordered.join(',')}`);
  } else if (relative) {
    if (ordered.length === 0 || instance < 1 || instance > 5) return null;
    const n = instance === 5 ? -1 : instance;
    parts.push(ordered.length === 1 ? `BYDAY=${n}${ordered[0]}` : `BYDAY=${ordered.join(',')};BYSETPOS=${n}`);
  } else if (!kind.includes('daily')) {
    if (!(dayOfMonth >= 1 && dayOfMonth <= 31)) return null;
    parts.push(`BYMONTHDAY=${dayOfMonth}`);
  }
  const count = Number(value('OccurrenceCount'));
  const end = olmTime(value('EndDate'));
  if (count >= 1 && count <= 100_000) parts.push(`COUNT=${count}`);
  else if (end > Date.UTC(2001, 0, 1)) {
    const iso = new Date(end).toISOString();
    parts.push(allDay ? `UNTIL=${iso.slice(0, 10).replace(/-/g, '')}` : `UNTIL=${iso.slice(0, 10).replace(/-/g, '')}T235959Z`);
  }
  return parts.join(';');
}

/** Free/busy words and numbers. */
const BUSY_WORDS = /** @type {Record<string, 'free' | 'tentative' | 'busy' | 'oof'>} */ ({
  free: 'free',
  0: 'free',
  tentative: 'tentative',
  1: 'tentative',
  busy: 'busy',
  2: 'busy',
  oof: 'oof',
  outofoffice: 'oof',
  3: 'oof',
});

/**
 * An event from an OPFCalendarEvent item, or null without a start.
 * @param {XmlElement} item
 * @param {string} id
 * @param {string} folder
 * @param {Map<string, string>} categoryNames
 * @param {Warnings} warnings
 * @returns {CalendarEvent | null}
 */
function eventOf(item, id, folder, categoryNames, warnings) {
  const startMs = olmTime(field(item, 'StartTime'));
  if (!startMs) {
    warnings.add('events-without-time');
    return null;
  }
  let endMs = olmTime(field(item, 'EndTime'));
  if (endMs < startMs) endMs = startMs;
  const allDay = flag(field(item, 'IsAllDayEvent', 'AllDayEvent'));
  /** @type {CalendarEvent} */
  const event = {
    id,
    summary: field(item, 'Summary', 'Title'),
    start: startMs,
    end: endMs,
    allDay,
    attendees: [],
    categories: categoriesOf(item, categoryNames),
    folder,
  };
  if (allDay) {
    event.start = allDayDate(startMs);
    const end = allDayDate(endMs);
    event.end = end > event.start ? end : nextDay(event.start);
  }
  const location = field(item, 'Location');
  if (location) event.location = location;
  const plain = field(item, 'DescriptionPlain');
  const description = plain ? normalizeText(plain) : htmlToText(field(item, 'Description'));
  if (description) event.description = description;
  const uid = field(item, 'UUID');
  if (uid) event.uid = uid;
  for (const attendee of children(element(item, 'AttendeeList'), 'appointmentAttendee')) {
    const a = attendee.attributes;
    const address = (a.OPFCalendarAttendeeAddress ?? '').trim();
    const name = (a.OPFCalendarAttendeeName ?? '').trim();
    const type = (a.OPFCalendarAttendeeType ?? '').toLowerCase();
    const status = (a.OPFCalendarAttendeeStatus ?? '').toLowerCase();
    /** @type {import('./types.js').Attendee} */
    const entry = { role: type.includes('optional') ? 'optional' : type.includes('resource') ? 'resource' : 'required' };
    if (name) entry.name = name;
    if (isPlainAddress(address)) entry.address = address;
    if (/accept/.test(status)) entry.status = 'accepted';
    else if (/declin/.test(status)) entry.status = 'declined';
    else if (/tentativ/.test(status)) entry.status = 'tentative';
    else if (/(needs|none|noresponse)/.test(status)) entry.status = 'needs-action';
    if (entry.name || entry.address) event.attendees.push(entry);
  }
  const organizer = field(item, 'Organizer');
  if (organizer && event.attendees.length > 0) event.organizer = isPlainAddress(organizer) ? { address: organizer } : { name: organizer };
  const reminder = Number(field(item, 'ReminderDelta', 'ReminderOffset'));
  if (
    flag(field(item, 'ReminderSet') || '1') &&
    Number.isFinite(reminder) &&
    field(item, 'ReminderDelta', 'ReminderOffset') !== '' &&
    reminder >= 0 &&
    reminder <= 525_600
  )
    event.reminderMinutes = reminder;
  const busy = BUSY_WORDS[field(item, 'FreeBusyStatus', 'BusyStatus').toLowerCase().replace(/\s+/g, '')];
  if (busy) event.busyStatus = busy;
  const recurrence = element(item, 'Recurrence');
  if (recurrence && recurrence.children.length > 0) {
    const rrule = olmRecurrenceRule(recurrence, allDay);
    if (!rrule) {
      event.recurrence = { undecoded: true };
      warnings.add('recurrence-undecoded');
    } else {
      /** @type {import('./types.js').EventRecurrence} */
      const rec = { rrule };
      const zone = allDay ? null : zoneFromIcs(field(item, 'StartTimeZoneICSData'));
      if (zone) rec.timezone = zone;
      event.recurrence = rec;
    }
  }
  const created = olmTime(field(item, 'CreationDate', 'Created'));
  if (created) event.created = created;
  const modified = olmTime(field(item, 'ModDate', 'ModifiedDate', 'Modified'));
  if (modified) event.modified = modified;
  return event;
}

/**
 * Reads the items of an opened export.
 * @param {import('../engine/reader-interface.js').ByteSource} source
 * @param {RecordsResult} result
 * @param {{progress: (p: {phase: 'open' | 'scan', fraction: number}) => void, aborted: () => boolean, yieldToPage: () => Promise<void>}} options
 */
export async function extractOlmRecords(source, result, options) {
  const { file, entries, find } = await openOlmArchive(source);
  options.progress({ phase: 'open', fraction: 1 });
  const warnings = new Warnings();
  result.counts.messages = entries.filter((e) => !e.isDir && MESSAGE_FILE.test(e.name)).length;
  const itemFiles = entries.filter(
    (e) =>
      !e.isDir && ITEM_FILE.test(e.name) && !e.name.includes('com.microsoft.__Messages') && !e.name.includes('com.microsoft.__Attachments'),
  );
  const accounts = new Set(itemFiles.map((e) => ITEM_FILE.exec(e.name)?.[2] ?? 'Local'));
  /** @type {Map<string, string>} */
  const categoryNames = new Map();
  for (const entry of entries.filter((e) => /(^|\/)Categories\.xml$/i.test(e.name))) {
    try {
      const root = parseXml(new TextDecoder().decode(await readEntry(file, entry)));
      const top = root.children[0];
      (top?.children ?? []).forEach((category, index) => {
        const name = field(category, 'CategoryCopyName') || (category.attributes.OPFCategoryCopyName ?? '');
        if (!name) return;
        categoryNames.set(String(index), name);
        const ref = field(category, 'CategoryCopyID') || category.attributes.OPFCategoryCopyID;
        if (ref) categoryNames.set(ref.trim(), name);
      });
    } catch {
      // Categories stay as their references.
    }
  }
  /** @param {string} name */
  const readArchived = async (name) => {
    const entry = find(name);
    if (!entry || entry.size > MAX_PHOTO_BYTES) return null;
    try {
      return await readEntry(file, entry);
    } catch {
      return null;
    }
  };
  let lastYield = Date.now();
  let done = 0;
  const total = Math.max(1, itemFiles.length);
  for (const entry of itemFiles) {
    const match = ITEM_FILE.exec(entry.name);
    const account = match?.[2] ?? 'Local';
    const fileKind = (match?.[3] ?? '').toLowerCase();
    const label = accounts.size > 1 ? `${account}/${fileKind}` : fileKind;
    let root;
    try {
      root = parseXml(new TextDecoder().decode(await readEntry(file, entry)));
    } catch (error) {
      if (error instanceof RecordsError) throw error;
      warnings.add('items-unreadable');
      continue;
    }
    const top = root.children[0];
    const kind =
      { contacts: 'contacts', appointments: 'events', tasks: 'tasks', notes: 'notes' }[(top?.name ?? '').toLowerCase()] ??
      { contacts: 'contacts', calendar: 'events', tasks: 'tasks', notes: 'notes' }[fileKind];
    for (const [index, item] of (top?.children ?? []).entries()) {
      if (options.aborted()) throw new RecordsError('aborted');
      if (Date.now() - lastYield >= YIELD_EVERY_MS) {
        await options.yieldToPage();
        lastYield = Date.now();
      }
      const id = `${entry.name}#${index}`;
      try {
        if (kind === 'contacts') result.contacts.push(await contactOf(item, id, label, categoryNames, readArchived));
        else if (kind === 'events') {
          const event = eventOf(item, id, label, categoryNames, warnings);
          if (event) result.events.push(event);
        } else if (kind === 'tasks') {
          const percent = Number(field(item, 'PercentComplete'));
          const completed = flag(field(item, 'IsCompleted', 'Completed')) || percent === 100;
          /** @type {import('./types.js').Task} */
          const task = {
            id,
            title: field(item, 'Name', 'Title', 'Subject'),
            completed,
            categories: categoriesOf(item, categoryNames),
            folder: label,
          };
          if (completed) task.percentComplete = 100;
          else if (Number.isFinite(percent) && field(item, 'PercentComplete') !== '')
            task.percentComplete = Math.min(100, Math.max(0, Math.round(percent)));
          const body = field(item, 'Note', 'Body', 'Notes');
          if (body) task.description = /<[a-z!]/i.test(body) ? htmlToText(body) : normalizeText(body);
          const due = dateOf(field(item, 'DueDate'));
          if (due) task.due = due;
          const start = dateOf(field(item, 'StartDate'));
          if (start) task.start = start;
          const priority = field(item, 'Priority').toLowerCase();
          if (priority) task.priority = /(high|^[12]$)/.test(priority) ? 'high' : /(low|^[45]$)/.test(priority) ? 'low' : 'normal';
          result.tasks.push(task);
        } else if (kind === 'notes') {
          const raw = field(item, 'Body', 'Content', 'Note');
          const body = /<[a-z!]/i.test(raw) ? htmlToText(raw) : normalizeText(raw);
          const first = body.split('\n').find((l) => l.trim());
          /** @type {import('./types.js').Note} */
          const note = {
            id,
            title: field(item, 'Title', 'Subject') || (first ? first.trim().slice(0, 200) : ''),
            body,
            categories: categoriesOf(item, categoryNames),
            folder: label,
          };
          const color = field(item, 'Color').toLowerCase();
          if (['blue', 'green', 'pink', 'yellow', 'white'].includes(color)) note.color = /** @type {any} */ (color);
          const created = olmTime(field(item, 'CreationDate', 'Created'));
          if (created) note.created = created;
          const modified = olmTime(field(item, 'ModDate', 'Modified'));
          if (modified) note.modified = modified;
          result.notes.push(note);
        }
      } catch (error) {
        if (error instanceof RecordsError) throw error;
        warnings.add('items-unreadable');
      }
    }
    done++;
    options.progress({ phase: 'scan', fraction: done / total });
  }
  return finish(result, warnings);
}
