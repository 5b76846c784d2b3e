import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  assembleSource,
  attachmentName,
  formatAddress,
  soundTransportHeaders,
  toLoadedMessage,
} from '../src/explorer/outlook/outlook-message.js';
import { extractMessage } from '../src/explorer/outlook/pst-reader.js';

const HEADER = { id: 1, folderId: '', from: '', fromAddress: '', to: '', subject: '', date: 0, size: 0, maybeAttachments: false };
const base = {
  subject: 'Hi',
  from: { name: 'Ann', address: 'ann@example.org' },
  sender: null,
  to: [],
  cc: [],
  bcc: [],
  date: Date.UTC(2024, 0, 2, 3, 4, 5),
  messageId: '',
  inReplyTo: '',
  references: '',
  transportHeaders: '',
  text: '',
  html: '',
  rtfText: '',
  attachments: [],
};
const source = (message, max = 1 << 20) => new TextDecoder().decode(assembleSource({ ...base, ...message }, max).bytes);

test('stored transport headers are reused only when they look sound', () => {
  const good =
    'Microsoft Mail Internet Headers Version 2.0\r\nReceived: from a by b;\r\n Tue, 2 Jan 2024 03:04:05 +0000\r\nX-Spam: nö\r\nSubject: dropped\r\nContent-Type: text/plain\r\n\r\n';
  assert.deepEqual(soundTransportHeaders(good), ['Received: from a by b; Tue, 2 Jan 2024 03:04:05 +0000', 'X-Spam: n?']);
  const cases = [
    'Received: from a by b\r\nMessage-ID: <x@y>',
    'X-Only: header',
    'Message-ID: <x@y>\r\nthis line is no header',
    'Message-ID: <x@y>\r\nDate: a\r\nDate: b',
    '',
  ];
  for (const value of cases) assert.deepEqual(soundTransportHeaders(value), [], value);
});

test('addresses are written as RFC 5322 and RFC 2047 want them', () => {
  const cases = [
    [{ name: 'Ann', address: 'ann@example.org' }, 'Ann <ann@example.org>'],
    [{ name: 'ann@example.org', address: 'ann@example.org' }, '<ann@example.org>'],
    [{ name: 'Doe, John', address: 'j@example.org' }, '"Doe, John" <j@example.org>'],
    [{ name: 'Say "hi"', address: 'j@example.org' }, '"Say \\"hi\\"" <j@example.org>'],
    [{ name: 'Jörg', address: '' }, '=?UTF-8?B?SsO2cmc=?= <unknown@unknown.invalid>'],
    [{ name: '', address: 'x@example.org' }, '<x@example.org>'],
  ];
  for (const [person, expected] of cases) assert.equal(formatAddress(person), expected);
});

test('the assembled source carries the headers, the body structure and the preview mark', () => {
  const text = source({
    text: 'Hello',
    html: '<p>Hello <img src="cid:img1"></p>',
    messageId: 'id@x',
    references: 'a@x <b@x> nope',
    to: [{ name: 'Bob', address: 'bob@example.org' }],
    attachments: [
      { name: '', mimeType: 'image/png', contentId: '<img1>', data: new Uint8Array([1, 2]) },
      { name: 'Bericht ä.pdf', mimeType: 'application/pdf', data: new Uint8Array([3]) },
    ],
  });
  const expected = [
    'Date: Tue, 02 Jan 2024 03:04:05 +0000',
    'From: Ann <ann@example.org>',
    'To: Bob <bob@example.org>',
    'Subject: Hi',
    'Message-ID: <id@x>',
    'References: <a@x> <b@x> <nope>',
    'MIME-Version: 1.0',
    'Content-Type: multipart/mixed; boundary="=_quillbox_0_mixed"',
  ];
  assert.deepEqual(text.split('\r\n').slice(0, expected.length), expected);
  assert.match(text, /boundary="=_quillbox_0_alternative"/);
  assert.match(text, /boundary="=_quillbox_0_related"/);
  assert.match(text, /Content-Disposition: inline; filename="attachment-1\.png"\r\nContent-ID: <img1>/);
  assert.match(text, /name="=\?UTF-8\?B\?[^"]+\?=";\r\n name\*=UTF-8''Bericht%20%C3%A4\.pdf/);
  assert.match(source({ previewText: 'Just a preview' }), /^X-Quillbox-Body: preview-only\r$/m);
  assert.doesNotMatch(source({ text: 'Body', previewText: 'Just a preview' }), /X-Quillbox-Body/);
  const cut = assembleSource({ ...base, text: 'x'.repeat(500) }, 50);
  assert.deepEqual([cut.bytes.length, cut.truncated, cut.generated], [50, true, true]);
});

test('the loaded message chooses its body and names its attachments', () => {
  const cases = [
    [
      { html: ' ', text: 'T' },
      { text: 'T', bodyNote: undefined },
    ],
    [{ rtfText: 'From RTF' }, { text: 'From RTF', bodyNote: 'rtf' }],
    [{ previewText: 'Preview' }, { text: 'Preview', bodyNote: 'preview' }],
  ];
  for (const [fields, expected] of cases) {
    const loaded = toLoadedMessage({ ...base, ...fields }, HEADER);
    assert.deepEqual({ text: loaded.text, bodyNote: loaded.bodyNote }, expected);
  }
  const embedded = (subject, name = '') => ({ name, mimeType: 'message/rfc822', message: { ...base, subject } });
  const names = [
    [embedded('Re: a/b?'), 'Re_ a_b_.eml'],
    [embedded(''), 'message.eml'],
    [embedded('x', 'kept.eml'), 'kept.eml'],
    [{ name: '', mimeType: 'image/jpeg', data: new Uint8Array() }, 'attachment-1.jpg'],
    [{ name: '', mimeType: 'application/zip', data: new Uint8Array() }, 'attachment-1'],
  ];
  for (const [attachment, expected] of names) assert.equal(attachmentName(attachment, 0), expected);
  const loaded = toLoadedMessage({ ...base, attachments: [embedded('Inner')] }, HEADER);
  assert.equal(loaded.attachments[0].mimeType, 'message/rfc822');
  assert.match(new TextDecoder().decode(loaded.attachments[0].data), /^Date: .*\r\nFrom: Ann <ann@example\.org>\r\nSubject: Inner\r\n/);
  assert.deepEqual([loaded.header.subject, loaded.header.from, loaded.header.maybeAttachments], ['Hi', 'Ann', true]);
});

test('messages nested nine levels deep in attachments show eight levels', async () => {
  const item = (level) => ({
    getProperty: (key) => (key === 0x0037 ? { value: `level ${level}` } : undefined),
    getRecipients: async () => [],
    getAttachments: async () =>
      level < 9
        ? [{ getProperty: (key) => (key === 0x3705 ? { value: 5 } : undefined), getEmbeddedPSTMessage: async () => item(level + 1) }]
        : [],
  });
  let message = await extractMessage(item(0));
  let levels = 0;
  while (message.attachments.length > 0) {
    message = message.attachments[0].message;
    levels++;
  }
  assert.equal(levels, 8);
  assert.equal(message.subject, 'level 8');
});
