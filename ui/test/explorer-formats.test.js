import { test } from 'node:test';
import assert from 'node:assert/strict';
import { collectScan, memorySource } from '../src/explorer/engine/reader-interface.js';
import { listHeaderFromBytes, parseMailDate } from '../src/explorer/engine/mail-header.js';
import { indexText } from '../src/explorer/engine/mime-message.js';
import { MBOX_SCAN_STEP, envelopeDate, isSeparatorLine, mboxMessageBytes, nextFromLine, openMbox } from '../src/explorer/formats/mbox.js';
import { openEml } from '../src/explorer/formats/eml.js';

const enc = new TextEncoder();
const dec = new TextDecoder();
const bytes = (text) => enc.encode(text);
const head = (text) => listHeaderFromBytes(bytes(text));

test('list headers: sender, first recipient with the count of the others, subject', () => {
  const cases = [
    ['From: "Doe, Jane" <jane@example.com>\nTo: a@x.org, "B, b" <b@x.org>, c@x.org\n', 'Doe, Jane', 'jane@example.com', 'a@x.org +2'],
    ['From: bob@example.com (Bob)\nCc: Carl <carl@x.org>, d@x.org\n', '', 'bob@example.com', 'Carl +1'],
    ['From: "Say \\"hi\\"" <q@x.org>\nTo: undisclosed-recipients:;\n', 'Say "hi"', 'q@x.org', ''],
    ['From: Just A Name\n', '', 'Just A Name', ''],
    ['From: <only@x.org>\nTo: ,, z@x.org,\n', '', 'only@x.org', 'z@x.org'],
  ];
  for (const [text, name, address, to] of cases) {
    const h = head(text);
    assert.equal(h.from, name || address, text);
    assert.equal(h.fromAddress, address, text);
    assert.equal(h.to, to, text);
  }
});

test('list headers: every sender, RFC 5322 phrases and groups', () => {
  const cases = [
    // [head, from, fromAddress, to]
    ['From: Ann <ann@x.org>, "Lee, Bo" <bo@x.org>\n', 'Ann, Lee, Bo', 'ann@x.org', ''],
    ['From: ann@x.org, Bo <bo@x.org>\n', 'ann@x.org, Bo', 'ann@x.org', ''],
    ['From: " Angles " Puglisi <ap@x.org>\n', 'Angles Puglisi', 'ap@x.org', ''],
    ['From: Dr. "Jo" Bloggs (work) <jo@x.org>\n', 'Dr. Jo Bloggs', 'jo@x.org', ''],
    ['From: =?utf-8?Q?Doe,_Jane?= <jd@x.org>\n', 'Doe, Jane', 'jd@x.org', ''],
    ['From: <ann(comment)@x.org >\n', 'ann@x.org', 'ann@x.org', ''],
    ['From: "unclosed <u@x.org>\n', '"unclosed', 'u@x.org', ''],
    ['From: a@x.org\nTo: undisclosed-recipients: ;\nCc: c@x.org\n', 'a@x.org', 'a@x.org', ''],
    ['From: a@x.org\nTo: Team: t1@x.org, T2 <t2@x.org>;, t3@x.org\n', 'a@x.org', 'a@x.org', 't1@x.org +2'],
    ['From: a@x.org\nTo: Empty:;, Last <l@x.org>\n', 'a@x.org', 'a@x.org', 'Last'],
    ['From: a@x.org\nTo: "Semi; Colon" <s@x.org>, b@x.org\n', 'a@x.org', 'a@x.org', 'Semi; Colon +1'],
  ];
  for (const [text, from, address, to] of cases) {
    const h = head(text);
    assert.deepEqual([h.from, h.fromAddress, h.to], [from, address, to], text);
  }
});

test('list headers: encoded words, charsets, folding and bad bytes never fail', () => {
  const cases = [
    ['Subject: =?UTF-8?B?SGVsbG8gV8O2cmxk?=', 'Hello Wörld'],
    ['Subject: =?iso-8859-1?Q?Gr=FC=DFe_aus?= =?iso-8859-1?Q?_K=F6ln?=', 'Grüße aus Köln'],
    ['Subject: =?utf-8*de?Q?=C3=A4?= und =?utf-8?Q?=C3=B6?=', 'ä und ö'],
    ['Subject: =?x-unknown?Q?caf=C3=A9?=', 'café'],
    ['Subject: =?windows-1252?Q?5_=80?=', '5 €'],
    ['Subject: =?utf-8?B?###?= stays', '=?utf-8?B?###?= stays'],
    ['Subject: first\n  folded\tline\nSubject: second', 'first folded\tline'],
    ['Subject: plain =? not a word', 'plain =? not a word'],
    // A character split across two words of one charset is decoded whole.
    ['Subject: =?utf-8?q?caf=C3?= =?UTF-8?q?=A9_au_lait?=', 'café au lait'],
    ['Subject: =?utf-8?B?4oK=?=\n =?utf-8?B?rA==?= 5', '€ 5'],
    ['Subject: =?utf-8?q?=C3?= =?iso-8859-1?q?=E9?=', '\ufffdé'],
    ['Subject: =?utf-8?q?=C3?= x =?utf-8?q?=A9?=', '\ufffd x \ufffd'],
  ];
  for (const [text, subject] of cases) assert.equal(head(`${text}\n\nbody`).subject, subject, text);
  // Not UTF-8: read as Windows-1252.
  assert.equal(listHeaderFromBytes(new Uint8Array([...bytes('Subject: Caf'), 0xe9, 0x80, 0x0a])).subject, 'Café€');
  // The head ends at the first empty line.
  assert.equal(head('X: 1\r\n\r\nSubject: body\r\n').subject, '');
  assert.equal(head('Content-Type: Multipart/Mixed; boundary=x\n').maybeAttachments, true);
  assert.equal(head('Content-Type: multipart/alternative; boundary=x\n').maybeAttachments, false);
});

test('dates read as RFC 5322, obsolete forms included, unreadable ones as 0', () => {
  const cases = [
    ['Tue, 2 Jan 2024 10:00:00 +0100', Date.UTC(2024, 0, 2, 9)],
    ['2 Jan 2024 10:00 -0130 (CET)', Date.UTC(2024, 0, 2, 11, 30)],
    ['Mon, 1 Jul 99 12:00:00 EDT', Date.UTC(1999, 6, 1, 16)],
    ['Mon, 1 Jul 03 12:00:00 GMT', Date.UTC(2003, 6, 1, 12)],
    ['Fri, 13 Dec 2024 23:59:60 +0000', Date.UTC(2024, 11, 13, 23, 59, 59)],
    ['13 Foo 2024 10:00:00', 0],
    ['yesterday', 0],
    ['32 Jan 2024 10:00:00 +0000', 0],
    ['Fri, 30 Feb 2024 10:00:00 +0000', 0],
    ['29 Feb 2023 10:00:00 +0000', 0],
    ['31 Apr 2024 10:00 +0000', 0],
    ['Thu, 29 Feb 2024 10:00:00 +0000', Date.UTC(2024, 1, 29, 10)],
    ['Mon Jan  1 10:00:00 2024', Date.UTC(2024, 0, 1, 10)],
    ['Mon Jan 1 10:00:00 +0100 2024', Date.UTC(2024, 0, 1, 9)],
    ['Mon Jan 1 10:00 2024 EST', Date.UTC(2024, 0, 1, 15)],
    ['Feb 30 10:00:00 2024', 0],
    [undefined, 0],
  ];
  for (const [text, expected] of cases) assert.equal(parseMailDate(text), expected, String(text));
});

test('separator lines need a time or a four-digit number', () => {
  const cases = [
    ['From alice@example.com Mon Jan  1 10:00:00 2024\n', true],
    ['From MAILER-DAEMON 2024\n', true],
    ['From - Tue Mar 05 08:15 +0000\n', true],
    ['From the desk of Bob\n', false],
    ['From  double space 10:00\n', false],
    ['Fromage 10:00 2024\n', false],
    ['>From x 10:00\n', false],
  ];
  for (const [line, expected] of cases) assert.equal(isSeparatorLine(bytes(line), 0), expected, line);
  assert.equal(envelopeDate('From a@b.c Tue Jan  2 10:00:00 2024'), Date.UTC(2024, 0, 2, 10));
  assert.equal(envelopeDate('From a@b.c Tue Jan  2 10:00:00 -0500 2024'), Date.UTC(2024, 0, 2, 15));
  assert.equal(envelopeDate('From a@b.c 2024'), 0);
});

test('message bytes lose the separator, one line end and one level of ">From " quoting', () => {
  const cases = [
    [
      'From a 10:00\nX: 1\n\n>From here\n>>From there\n> >From not\n>Fromage\n\n',
      'X: 1\n\nFrom here\n>From there\n> >From not\n>Fromage\n',
    ],
    ['From a 10:00\r\nX: 1\r\n\r\nbody\r\n', 'X: 1\r\n\r\nbody'],
    ['From a 10:00\n>From start', 'From start'],
    ['From a 10:00', ''],
  ];
  for (const [stored, expected] of cases) assert.equal(dec.decode(mboxMessageBytes(bytes(stored))), expected, JSON.stringify(stored));
});

test('the search for the next "From " line finds line starts only, before the end it is given', () => {
  const text = bytes('From a\nxFrom b\n\nFrom c\nFro\nFrom');
  const cases = [
    [1, text.length, 16], // skips "xFrom" and finds the line after the empty one
    [0, text.length, 16], // the first line is the caller's to test
    [16, text.length, 16], // a line starting right at the start counts
    [17, text.length, -1], // "Fro" and a cut "From" are no match
    [1, 16, -1], // a line starting at the end belongs to the next step
    [1, 17, 16],
    [15, text.length, 16], // the line end right before the line may be the first byte looked at
  ];
  for (const [from, end, expected] of cases) assert.equal(nextFromLine(text, from, end), expected, `${from}..${end}`);
});

const sample = (eol) =>
  [
    'From alice@example.com Tue Jan  2 10:00:00 2024',
    'From: Alice <alice@example.com>',
    'To: bob@example.com',
    'Subject: first',
    '',
    'From the desk of Alice: no time, no year, no split.',
    '>From quoted',
    '',
    'From bob@example.com Wed Jan  3 11:00:00 2024',
    'From: bob@example.com',
    'Subject: no date header',
    '',
    'second',
    '',
  ].join(eol);

test('an MBOX with LF or CRLF lines splits at separators only, with envelope dates as fallback', async () => {
  for (const eol of ['\n', '\r\n']) {
    const file = bytes(sample(eol));
    const reader = await openMbox(memorySource('x.mbox', file));
    const { messages } = await collectScan(reader);
    assert.deepEqual(
      messages.map((m) => [m.subject, m.from, m.date]),
      [
        ['first', 'Alice', Date.UTC(2024, 0, 2, 10)],
        ['no date header', 'bob@example.com', Date.UTC(2024, 0, 3, 11)],
      ],
    );
    assert.equal(messages[0].size + messages[1].size, file.length);
    const loaded = await reader.load(messages[0].ref, { ...messages[0], id: 0, folderId: 'f1' });
    assert.match(loaded.text, /^From the desk of Alice.*\r?\nFrom quoted/);
    assert.deepEqual(loaded.toList, [{ name: '', address: 'bob@example.com' }]);
    const raw = await reader.raw(messages[1].ref, messages[1], 1000);
    assert.equal(dec.decode(raw.bytes), ['From: bob@example.com', 'Subject: no date header', '', 'second'].join(eol));
    assert.equal(raw.truncated, false);
  }
  // The same message as an EML file has no envelope, so no date.
  const eml = await openEml(memorySource('x.eml', bytes('From: bob@example.com\nSubject: s\n\nbody\n')));
  assert.equal((await collectScan(eml)).messages[0].date, 0);
});

/** A message of exactly `size` bytes starting with a separator line. */
function messageOfSize(subject, size) {
  const top = `From x@y.z Mon Jan  1 00:00:00 2024\nSubject: ${subject}\n\n`;
  return `${top}${'b'.repeat(size - top.length - 1)}\n`;
}

test('messages are split right at and just before a scan step', async () => {
  const cases = [
    ['the second message starts exactly at the step', MBOX_SCAN_STEP],
    ['the separator line lies across the step', MBOX_SCAN_STEP - 10],
    ['the separator line starts one byte after the step', MBOX_SCAN_STEP + 1],
    ['the second message starts exactly at the second step', 2 * MBOX_SCAN_STEP],
    ['the second message starts at 16 MiB', 16 * 1024 * 1024],
  ];
  for (const [label, firstSize] of cases) {
    const text = messageOfSize('one', firstSize) + messageOfSize('two', 500) + messageOfSize('three', 300);
    const source = memorySource('big.mbox', bytes(text));
    const { messages } = await collectScan(await openMbox(source));
    assert.deepEqual(
      messages.map((m) => [m.subject, m.size]),
      [
        ['one', firstSize],
        ['two', 500],
        ['three', 300],
      ],
      label,
    );
  }
});

test('EML list headers come from the head only; loading fills the rest and names the attachments', async () => {
  const eml = [
    'From: =?utf-8?Q?J=C3=B6rg?= <jorg@example.com>',
    'To: Team: a@x.org, b@x.org;, c@x.org',
    'Cc: d@x.org',
    'Subject: report',
    'Content-Type: multipart/mixed; boundary="b1"',
    '',
    '--b1',
    'Content-Type: multipart/related; boundary="b2"',
    '',
    '--b2',
    'Content-Type: text/html; charset=utf-8',
    '',
    '<p>see <img src="cid:img1@x"></p>',
    '--b2',
    'Content-Type: image/png',
    'Content-ID: <img1@x>',
    'Content-Transfer-Encoding: base64',
    '',
    'iVBORw0KGgo=',
    '--b2--',
    '--b1',
    'Content-Type: application/pdf; name="r.pdf"',
    'Content-Disposition: attachment; filename="r.pdf"',
    'Content-Transfer-Encoding: base64',
    '',
    'JVBERi0=',
    '--b1',
    'Content-Type: application/octet-stream',
    'Content-Transfer-Encoding: base64',
    '',
    'AAEC',
    '--b1--',
    '',
  ].join('\r\n');
  const reader = await openEml(memorySource('r.eml', bytes(eml)));
  const { messages } = await collectScan(reader);
  const [m] = messages;
  assert.deepEqual([m.from, m.fromAddress, m.to, m.date, m.maybeAttachments], ['Jörg', 'jorg@example.com', 'a@x.org +2', 0, true]);
  const loaded = await reader.load(null, { ...m, id: 0, folderId: 'f1', subject: '' });
  assert.equal(loaded.header.subject, 'report');
  assert.deepEqual(
    loaded.toList.map((p) => p.address),
    ['a@x.org', 'b@x.org', 'c@x.org'],
  );
  assert.deepEqual(loaded.ccList, [{ name: '', address: 'd@x.org' }]);
  assert.deepEqual(
    loaded.attachments.map((a) => [a.name, a.mimeType, a.contentId, a.inline, a.size]),
    [
      ['img1@x', 'image/png', 'img1@x', true, 8],
      ['r.pdf', 'application/pdf', undefined, false, 5],
      ['attachment-3', 'application/octet-stream', undefined, false, 3],
    ],
  );
  const raw = await reader.raw(null, m, 10);
  assert.deepEqual([dec.decode(raw.bytes), raw.truncated, raw.generated], ['From: =?ut', true, false]);
});

test('the reading pane shows every sender, and an impossible date as none', async () => {
  const eml = [
    'From: Ann <ann@x.org>, =?utf-8?q?Bj=C3=B6rn?= <bj@x.org>, c@x.org',
    'To: undisclosed-recipients:;',
    'Date: Fri, 30 Feb 2024 10:00:00 +0000',
    'Subject: three senders',
    '',
    'body',
  ].join('\r\n');
  const reader = await openEml(memorySource('s.eml', bytes(eml)));
  const [m] = (await collectScan(reader)).messages;
  assert.deepEqual([m.from, m.fromAddress, m.to, m.date], ['Ann, Björn, c@x.org', 'ann@x.org', '', 0]);
  const loaded = await reader.load(null, { ...m, id: 0, folderId: 'f1', from: '' });
  assert.deepEqual(loaded.fromList, [
    { name: 'Ann', address: 'ann@x.org' },
    { name: 'Björn', address: 'bj@x.org' },
    { name: '', address: 'c@x.org' },
  ]);
  assert.deepEqual([loaded.header.from, loaded.header.date, loaded.toList], ['Ann, Björn, c@x.org', 0, []]);
});

test('source cuts step back to the start of a UTF-8 character', async () => {
  const reader = await openEml(memorySource('u.eml', bytes('Subject: äöü\n\n')));
  const raw = await reader.raw(null, {}, 11);
  assert.equal(dec.decode(raw.bytes), 'Subject: ä');
  assert.equal(raw.truncated, true);
});

test('index text prefers the plain body, else the HTML without tags, styles and scripts', () => {
  assert.equal(indexText({ text: '  a\n\n b  ', html: '<p>x</p>' }), 'a b');
  assert.equal(
    indexText({ text: ' ', html: '<style>p{}</style><p>Tom&nbsp;&amp;&lt;Jerry&gt;&eacute;</p><script>x()</script>end' }),
    'Tom &<Jerry> end',
  );
  assert.equal(indexText({ text: 'x'.repeat(30_000) }).length, 20_000);
});
