// @ts-check
// Contacts as CSV for Google Contacts and for Outlook: a UTF-8 byte-order
// mark, rows ending in CR LF, fields quoted as RFC 4180 does.
import { emailKind } from './vcard.js';

/** @typedef {import('../../records/types.js').Contact} Contact */
/** @typedef {import('../../records/types.js').ContactAddress} ContactAddress */

/**
 * One CSV field: NUL removed, trimmed, quoted when it holds a comma, a
 * double quote, CR or LF.
 * @param {string | undefined} value
 */
export function csvField(value) {
  const clean = (value ?? '').replaceAll('\u0000', '').trim();
  return /[",\r\n]/.test(clean) ? `"${clean.replaceAll('"', '""')}"` : clean;
}

/** @param {string[][]} rows */
function csvText(rows) {
  return `\uFEFF${rows.map((row) => `${row.map(csvField).join(',')}\r\n`).join('')}`;
}

/** @param {string | undefined} v */
const t = (v) => (v ?? '').trim();

/** Google's phone type names. */
const GOOGLE_PHONE = { cell: 'Mobile', work: 'Work', home: 'Home', fax: 'Work Fax', pager: 'Pager', main: 'Main', other: 'Other' };
/** Google's address type names. */
const GOOGLE_ADDRESS = { work: 'Work', home: 'Home', other: 'Other' };
/** Columns of one Google address. */
const ADDRESS_PARTS = ['Type', 'Formatted', 'Street', 'City', 'PO Box', 'Region', 'Postal Code', 'Country', 'Extended Address'];

/** @param {ContactAddress} a */
function formattedAddress(a) {
  const cityLine = [t(a.postalCode), t(a.city)].filter(Boolean).join(' ');
  return [t(a.street), cityLine, t(a.region), t(a.country)].filter(Boolean).join('\n');
}

/**
 * The CSV for Google Contacts.
 * @param {Contact[]} contacts
 */
export function writeGoogleCsv(contacts) {
  const emails = Math.max(1, ...contacts.map((c) => c.emails.length));
  const phones = Math.max(1, ...contacts.map((c) => c.phones.length));
  const addresses = Math.max(1, ...contacts.map((c) => c.addresses.length));
  const sites = Math.max(1, ...contacts.map((c) => c.urls.length));
  const header = [
    'Name',
    'Given Name',
    'Additional Name',
    'Family Name',
    'Yomi Name',
    'Given Name Yomi',
    'Additional Name Yomi',
    'Family Name Yomi',
    'Name Prefix',
    'Name Suffix',
    'Initials',
    'Nickname',
    'Short Name',
    'Maiden Name',
    'Birthday',
    'Gender',
    'Location',
    'Billing Information',
    'Directory Server',
    'Mileage',
    'Occupation',
    'Hobby',
    'Sensitivity',
    'Priority',
    'Subject',
    'Notes',
    'Language',
    'Photo',
    'Group Membership',
  ];
  for (let n = 1; n <= emails; n++) header.push(`E-mail ${n} - Type`, `E-mail ${n} - Value`);
  for (let n = 1; n <= phones; n++) header.push(`Phone ${n} - Type`, `Phone ${n} - Value`);
  for (let n = 1; n <= addresses; n++) header.push(...ADDRESS_PARTS.map((p) => `Address ${n} - ${p}`));
  header.push(
    'Organization 1 - Type',
    'Organization 1 - Name',
    'Organization 1 - Yomi Name',
    'Organization 1 - Title',
    'Organization 1 - Department',
    'Organization 1 - Symbol',
    'Organization 1 - Location',
    'Organization 1 - Job Description',
  );
  for (let n = 1; n <= sites; n++) header.push(`Website ${n} - Type`, `Website ${n} - Value`);

  const rows = contacts.map((c) => {
    const row = [
      t(c.displayName),
      t(c.firstName),
      t(c.middleName),
      t(c.lastName),
      '',
      '',
      '',
      '',
      t(c.prefix),
      t(c.suffix),
      '',
      t(c.nickname),
      '',
      '',
      t(c.birthday),
      ...Array(10).fill(''),
      t(c.notes),
      '',
      '',
      c.categories.join(' ::: '),
    ];
    for (let n = 0; n < emails; n++) {
      const e = c.emails[n];
      if (!e) {
        row.push('', '');
        continue;
      }
      const kind = emailKind(e.label);
      const typed = kind !== '' || (t(e.label) !== '' && !/^e-?mail\b/i.test(t(e.label)));
      const type = kind === 'work' ? 'Work' : kind === 'home' ? 'Home' : typed ? 'Other' : '';
      row.push(n === 0 ? `* ${type}`.trim() : type, t(e.address));
    }
    for (let n = 0; n < phones; n++) {
      const p = c.phones[n];
      row.push(p ? (GOOGLE_PHONE[p.type] ?? 'Other') : '', p ? t(p.number) : '');
    }
    for (let n = 0; n < addresses; n++) {
      const a = c.addresses[n];
      if (!a) row.push(...Array(ADDRESS_PARTS.length).fill(''));
      else
        row.push(
          GOOGLE_ADDRESS[a.type] ?? 'Other',
          formattedAddress(a),
          t(a.street),
          t(a.city),
          '',
          t(a.region),
          t(a.postalCode),
          t(a.country),
          '',
        );
    }
    row.push('', t(c.company), '', t(c.jobTitle), t(c.department), '', '', '');
    for (let n = 0; n < sites; n++) row.push(c.urls[n] ? 'Home Page' : '', t(c.urls[n]));
    return row;
  });
  return csvText([header, ...rows]);
}

/** Outlook's phone columns in their order. */
const OUTLOOK_PHONES = [
  'Business Phone',
  'Business Phone 2',
  'Home Phone',
  'Home Phone 2',
  'Mobile Phone',
  'Business Fax',
  'Home Fax',
  'Pager',
  'Company Main Phone',
  'Primary Phone',
  'Other Phone',
  'Callback',
  'Radio Phone',
  'Car Phone',
  'TTY/TDD Phone',
  'Telex',
];
/** Columns a phone of each type goes into first. */
const OUTLOOK_PHONE_TYPES = {
  work: ['Business Phone', 'Business Phone 2'],
  home: ['Home Phone', 'Home Phone 2'],
  cell: ['Mobile Phone'],
  fax: ['Business Fax', 'Home Fax'],
  pager: ['Pager'],
  main: ['Company Main Phone', 'Primary Phone'],
  other: ['Other Phone'],
};
/** Columns any phone goes into once those of its type are full. */
const OUTLOOK_PHONE_REST = ['Other Phone', 'Primary Phone', 'Callback', 'Radio Phone', 'Car Phone', 'TTY/TDD Phone', 'Telex'];
/** Outlook's address groups with the address type each takes. */
const OUTLOOK_ADDRESSES = [
  ['Business', 'work'],
  ['Home', 'home'],
  ['Other', 'other'],
];

/**
 * The phone columns of one contact: each number in the first free column of
 * its type, else of the general list; numbers with no free column are dropped.
 * @param {Contact} c
 * @returns {Map<string, string>}
 */
export function outlookPhoneColumns(c) {
  const filled = new Map();
  for (const phone of c.phones) {
    const number = t(phone.number);
    if (!number) continue;
    const column = [...(OUTLOOK_PHONE_TYPES[phone.type] ?? []), ...OUTLOOK_PHONE_REST].find((name) => !filled.has(name));
    if (column) filled.set(column, number);
  }
  return filled;
}

/**
 * The CSV for Outlook.
 * @param {Contact[]} contacts
 */
export function writeOutlookCsv(contacts) {
  const header = ['Title', 'First Name', 'Middle Name', 'Last Name', 'Suffix', 'Nickname', 'Company', 'Department', 'Job Title'];
  for (const [group] of OUTLOOK_ADDRESSES) {
    header.push(`${group} Street`, `${group} City`, `${group} State`, `${group} Postal Code`, `${group} Country/Region`);
  }
  header.push(
    ...OUTLOOK_PHONES,
    'E-mail Address',
    'E-mail Type',
    'E-mail 2 Address',
    'E-mail 2 Type',
    'E-mail 3 Address',
    'E-mail 3 Type',
    'Birthday',
    'Anniversary',
    'Notes',
    'Web Page',
    'Personal Web Page',
    'Categories',
  );
  const rows = contacts.map((c) => {
    const noName = !t(c.firstName) && !t(c.lastName);
    const row = [
      t(c.prefix),
      noName ? t(c.displayName) : t(c.firstName),
      t(c.middleName),
      t(c.lastName),
      t(c.suffix),
      t(c.nickname),
      t(c.company),
      t(c.department),
      t(c.jobTitle),
    ];
    for (const [, type] of OUTLOOK_ADDRESSES) {
      const a = c.addresses.find((x) => x.type === type);
      row.push(t(a?.street), t(a?.city), t(a?.region), t(a?.postalCode), t(a?.country));
    }
    const phones = outlookPhoneColumns(c);
    row.push(...OUTLOOK_PHONES.map((name) => phones.get(name) ?? ''));
    for (let n = 0; n < 3; n++) {
      const e = c.emails[n];
      row.push(t(e?.address), e ? 'SMTP' : '');
    }
    row.push(t(c.birthday), t(c.anniversary), t(c.notes), t(c.urls[0]), t(c.urls[1]), c.categories.join(';'));
    return row;
  });
  return csvText([header, ...rows]);
}
