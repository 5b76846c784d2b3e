// The scan's fast paths against the rules they stand for, on many generated
// inputs made of the characters that decide them: separator lines against
// their regular expression, the list's header fields against a parse of the
// whole head, tokens against the splitting pattern.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  commonDateParts,
  datePartsByPattern,
  decodeEncodedWords,
  decodeHeaderBytes,
  latin1Text,
  listHeaderFromBytes,
  parseAddressList,
  parseMailDate,
  recipientSummary,
} from '../src/explorer/engine/mail-header.js';
import { tokenize } from '../src/explorer/engine/search.js';
import { isSeparatorLine } from '../src/explorer/formats/mbox.js';

/** A small deterministic generator (mulberry32), so a failure can be replayed. */
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

/** @param {() => number} next @param {string[]} pieces @param {number} count */
function pick(next, pieces, count) {
  let out = '';
  for (let i = 0; i < count; i++) out += pieces[Math.floor(next() * pieces.length)];
  return out;
}

const latin1 = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

test('separator lines are found as their regular expression finds them', () => {
  const rule = /^From \S+.*(?:\d\d:\d\d|\d{4})/;
  const next = random(1);
  const pieces = ['1', '2', '0', ':', ' ', '\t', '\r', '\n', '\xa0', '\x85', '\v', 'a', '@', '-', '12:3', '2024', '\xff'];
  for (let i = 0; i < 20000; i++) {
    const line = `From ${pick(next, pieces, Math.floor(next() * 14))}`;
    const bytes = latin1(line);
    const end = next() < 0.2 ? Math.floor(next() * bytes.length) : bytes.length;
    let lineEnd = bytes.indexOf(10);
    if (lineEnd < 0 || lineEnd > end) lineEnd = end;
    assert.equal(isSeparatorLine(bytes, 0, end), rule.test(latin1Text(bytes, 0, lineEnd)), JSON.stringify({ line, end }));
  }
});

/**
 * Every header field of a head, as the list's rule reads them: lines
 * unfolded, names lower-cased, the first occurrence winning, values trimmed,
 * up to the first empty line.
 * @param {string} text
 */
function parseHeaderFields(text) {
  const fields = new Map();
  let current = null;
  const flush = () => {
    if (current && !fields.has(current.name)) fields.set(current.name, current.value.trim());
  };
  for (const rawLine of text.split('\n')) {
    const line = rawLine.endsWith('\r') ? rawLine.slice(0, -1) : rawLine;
    if (line === '') break;
    if (line[0] === ' ' || line[0] === '\t') {
      if (current) current.value = `${current.value.trim()} ${line.trim()}`;
      continue;
    }
    flush();
    const colon = line.indexOf(':');
    current = colon > 0 ? { name: line.slice(0, colon).trim().toLowerCase(), value: line.slice(colon + 1) } : null;
  }
  flush();
  return fields;
}

test("the list's header fields are read as from the whole head", () => {
  /** The list's fields as a parse of every header line gives them. @param {Uint8Array} bytes */
  const wholeHead = (bytes) => {
    const fields = parseHeaderFields(decodeHeaderBytes(bytes));
    const senders = parseAddressList(fields.get('from') ?? '');
    return {
      from: senders.map((sender) => sender.name || sender.address).join(', '),
      fromAddress: senders[0]?.address ?? '',
      to: recipientSummary(fields.get('to') ?? fields.get('cc') ?? ''),
      subject: decodeEncodedWords(fields.get('subject') ?? ''),
      date: parseMailDate(fields.get('date')),
      maybeAttachments: /^multipart\/(mixed|report)/.test((fields.get('content-type') ?? '').toLowerCase()),
    };
  };
  const next = random(2);
  const names = [
    'From',
    'TO',
    'cc',
    'Subject',
    'date',
    'Content-Type',
    'Received',
    'X-Long-Header-Name',
    ' from',
    'from ',
    '\vSubject',
    'Sub\xa0ject',
    '\xa0To',
    'To\ufeff',
    '',
    'Subject\r',
  ];
  const values = [
    'a@b.c',
    ' "N, M" <n@m.org>',
    ' =?utf-8?q?caf=C3=A9?=',
    ' Mon, 1 Jan 2024 10:00:00 +0000',
    ' multipart/mixed',
    ' ümlaut',
    ' x\r',
    '\t',
    ' ',
    'A',
    ' (c) <x@y>,z@w',
  ];
  const breaks = ['\n', '\r\n', '\n ', '\n\t', '\n\n', '\nno colon\n', '\n:x\n'];
  const encoder = new TextEncoder();
  for (let i = 0; i < 5000; i++) {
    let text = '';
    const lines = 1 + Math.floor(next() * 8);
    for (let l = 0; l < lines; l++)
      text += `${pick(next, names, 1)}:${pick(next, values, 1 + Math.floor(next() * 3))}${pick(next, breaks, 1)}`;
    const bytes = next() < 0.3 ? latin1(text) : encoder.encode(text);
    assert.deepEqual(listHeaderFromBytes(bytes), wholeHead(bytes), JSON.stringify(text));
  }
});

test('texts are split into tokens as the splitting pattern splits them', () => {
  const pattern = /[\s\p{Z}\p{P}]+/u;
  const next = random(3);
  const pieces = [
    'a',
    'B',
    '7',
    ' ',
    '\n',
    '.',
    '@',
    '-',
    '$',
    '+',
    '<',
    '=',
    '_',
    '|',
    '~',
    '`',
    '^',
    '\u00a0',
    'é',
    'İ',
    '\u2028',
    '«',
    '\u3000',
    '…',
  ];
  for (let i = 0; i < 20000; i++) {
    const text = pick(next, pieces, Math.floor(next() * 12));
    const expected = text
      .toLowerCase()
      .split(pattern)
      .filter((token, index, all) => token !== '' || (index > 0 && index < all.length - 1));
    assert.deepEqual(tokenize(text), expected, JSON.stringify(text));
  }
});

test('dates in the common form are read into the parts their pattern gives', () => {
  const next = random(4);
  const pieces = {
    weekday: ['', 'Mon, ', 'tue, ', 'Mon,', 'Mon ', 'Xy, '],
    day: ['1', '07', '31', '123', '', 'x'],
    month: [' Jan', ' feb', ' MAR', ' Sept', ' Ja', ' J4n'],
    year: [' 2024', ' 24', ' 20244', ' 1999'],
    time: [' 10:00:00', ' 9:00:00', ' 10:00', ' 23:59:60', ' 10:0a:00'],
    zone: [
      ' +0000',
      ' -0530',
      ' +01',
      ' GMT',
      '',
      ' +0000 ',
      ' +0000 (UTC)',
      ' +0000 (a (b) c)',
      ' +0000 (x',
      ' +0000  (UTC)',
      ' +0000 (UTC) ',
    ],
  };
  let common = 0;
  for (let i = 0; i < 20000; i++) {
    const value = Object.values(pieces)
      .map((list) => pick(next, list, 1))
      .join('');
    const parts = commonDateParts(value);
    if (parts === null) continue;
    common++;
    assert.deepEqual(parts, datePartsByPattern(value), JSON.stringify(value));
  }
  assert.ok(common > 100);
});
