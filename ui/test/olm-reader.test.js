import { test } from 'node:test';
import assert from 'node:assert/strict';
import { zipSync, strToU8 } from 'fflate';
import { openOlmReader } from '../src/explorer/olm/olm-reader.js';
import { readDirectory, readEntry } from '../src/explorer/olm/zip.js';
import { parseXml, textOf } from '../src/explorer/olm/xml.js';
import { collectScan, memorySource } from '../src/explorer/engine/reader-interface.js';

const HEADER = { id: 1, folderId: '', from: '', fromAddress: '', to: '', subject: '', date: 0, size: 0, maybeAttachments: false };

/** A message file of an Outlook for Mac export. */
function messageXml({
  subject = 'Hello',
  sent = '2024-03-07T10:00:00',
  body = 'plain body',
  html = '',
  attachments = '',
  extra = '',
} = {}) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<emails><email>
<OPFMessageCopySubject>${subject}</OPFMessageCopySubject>
<OPFMessageCopySentTime>${sent}</OPFMessageCopySentTime>
<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress="ann@example.org" OPFContactEmailAddressName="Ann Example"/></OPFMessageCopyFromAddresses>
<OPFMessageCopyToAddresses><emailAddress OPFContactEmailAddressAddress="bob@example.org" OPFContactEmailAddressName="Bob"/><emailAddress OPFContactEmailAddressAddress="cy@example.org"/></OPFMessageCopyToAddresses>
<OPFMessageCopyMessageID> &lt;id-1@example.org&gt; </OPFMessageCopyMessageID>
<OPFMessageCopyBody>${body}</OPFMessageCopyBody>
<OPFMessageCopyHTMLBody>${html}</OPFMessageCopyHTMLBody>
<OPFMessageCopyAttachmentList>${attachments}</OPFMessageCopyAttachmentList>
${extra}
</email></emails>`;
}

const olm = (files) => zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, typeof v === 'string' ? strToU8(v) : v])));
const source = (bytes) => memorySource('x.olm', bytes);

test('a local and an account folder give two top folders; local alone puts its folders on top', async () => {
  const both = olm({
    'Local/com.microsoft.__Messages/Inbox/message_00001.xml': messageXml(),
    'Local/com.microsoft.__Messages/Inbox/Sub/message_00002.xml': messageXml({ subject: 'Deep' }),
    'Accounts/work@example.org/com.microsoft.__Messages/Sent/message_00001.xml': messageXml({ subject: 'Sent one' }),
    'Accounts/work@example.org/com.microsoft.__Messages/message_00009.xml': messageXml({ subject: 'No folder' }),
    'Local/com.microsoft.__Messages/com.microsoft.__Attachments/message_1.xml': messageXml(),
  });
  const scanned = await collectScan(await openOlmReader(source(both), () => {}));
  assert.deepEqual(
    scanned.folders.map((f) => `${f.depth}:${f.name}`),
    ['0:Local', '1:Inbox', '2:Sub', '0:work@example.org', '1:Sent'],
  );
  assert.deepEqual(
    scanned.messages.map((m) => m.subject),
    ['Hello', 'Deep', 'Sent one'],
  );

  const local = olm({
    'Local/com.microsoft.__Messages/Inbox/message_1.xml': messageXml(),
    'Local/com.microsoft.__Messages/Archive/message_1.xml': messageXml(),
  });
  const single = await collectScan(await openOlmReader(source(local), () => {}));
  assert.deepEqual(
    single.folders.map((f) => `${f.depth}:${f.name}`),
    ['0:Archive', '0:Inbox'],
  );
});

test('message records and loaded messages follow the export fields', async () => {
  const bytes = olm({
    'Local/com.microsoft.__Messages/Inbox/message_1.xml': messageXml({
      attachments:
        '<messageAttachment OPFAttachmentURL="Local/com.microsoft.__Attachments/a1" OPFAttachmentName="report" OPFAttachmentContentExtension="pdf" OPFAttachmentContentType="application/pdf"/>' +
        '<messageAttachment OPFAttachmentURL="Local/com.microsoft.__Attachments/a2" OPFAttachmentName="report.pdf" OPFAttachmentContentExtension="pdf"/>' +
        '<messageAttachment OPFAttachmentURL="Local/com.microsoft.__Attachments/missing" OPFAttachmentName="gone.txt"/>',
      extra: '<OPFMessageCopyMeetingData>Local/com.microsoft.__Attachments/invite</OPFMessageCopyMeetingData>',
    }),
    'Local/com.microsoft.__Messages/Inbox/message_2.xml': messageXml({
      subject: 'Markup',
      body: '&lt;div&gt;<b>x</b>&lt;/div&gt;',
      sent: '2024-03-07T10:00:00+02:00',
    }),
    'Local/com.microsoft.__Messages/Inbox/message_3.xml': '<emails><broken',
    'Local/com.microsoft.__Attachments/a1': 'PDF1',
    'Local/com.microsoft.__Attachments/a2': 'PDF2',
    'Local/com.microsoft.__Attachments/invite': 'BEGIN:VCALENDAR',
  });
  const reader = await openOlmReader(source(bytes), () => {});
  const { messages } = await collectScan(reader);
  const [first, markup, broken] = messages;
  assert.equal(first.date, Date.UTC(2024, 2, 7, 10, 0, 0));
  assert.equal(markup.date, Date.UTC(2024, 2, 7, 8, 0, 0));
  assert.equal(first.from, 'Ann Example');
  assert.equal(first.to, 'Bob +1');
  assert.equal(first.maybeAttachments, true);
  assert.ok(first.size > 8);
  assert.deepEqual({ subject: broken.subject, date: broken.date, from: broken.from }, { subject: '', date: 0, from: '' });

  const loaded = await reader.load(first.ref, HEADER);
  assert.deepEqual(
    loaded.attachments.map((a) => [a.name, a.mimeType]),
    [
      ['report.pdf', 'application/pdf'],
      ['report.pdf', 'application/pdf'],
      ['Hello.ics', 'text/calendar'],
    ],
  );
  assert.equal(loaded.text, 'plain body');
  const shown = await reader.load(markup.ref, HEADER);
  assert.equal(shown.html, '<div>x</div>');
  assert.equal(shown.text, undefined);

  const raw = await reader.raw(first.ref, HEADER, 1 << 20);
  const text = new TextDecoder().decode(raw.bytes);
  assert.match(text, /^Message-ID: <id-1@example\.org>\r$/m);
  assert.match(text, /^From: Ann Example <ann@example\.org>\r$/m);
  assert.match(text, /^To: Bob <bob@example\.org>, <cy@example\.org>\r$/m);
});

test('item files count as other items when there are no messages', async () => {
  const bytes = olm({ 'Local/Contacts.xml': '<?xml version="1.0"?><contacts elementCount="12"><contact/></contacts>' });
  const scanned = await collectScan(await openOlmReader(source(bytes), () => {}));
  assert.equal(scanned.messages.length, 0);
  assert.equal(scanned.skipped, 12);
});

/** Rewrites a ZIP's end record into the ZIP64 form (APPNOTE 4.3.14-4.3.16). */
function toZip64(zip) {
  const dv = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.length - 22;
  const count = dv.getUint16(end + 10, true);
  const size = dv.getUint32(end + 12, true);
  const offset = dv.getUint32(end + 16, true);
  const out = new Uint8Array(end + 56 + 20 + 22);
  out.set(zip.subarray(0, end));
  const ov = new DataView(out.buffer);
  ov.setUint32(end, 0x06064b50, true);
  ov.setBigUint64(end + 4, 44n, true);
  ov.setBigUint64(end + 24, BigInt(count), true);
  ov.setBigUint64(end + 32, BigInt(count), true);
  ov.setBigUint64(end + 40, BigInt(size), true);
  ov.setBigUint64(end + 48, BigInt(offset), true);
  ov.setUint32(end + 56, 0x07064b50, true);
  ov.setBigUint64(end + 64, BigInt(end), true);
  ov.setUint32(end + 72, 1, true);
  const e = end + 76;
  ov.setUint32(e, 0x06054b50, true);
  ov.setUint16(e + 8, 0xffff, true);
  ov.setUint16(e + 10, 0xffff, true);
  ov.setUint32(e + 12, 0xffffffff, true);
  ov.setUint32(e + 16, 0xffffffff, true);
  return out;
}

test('the ZIP layer reads ZIP64 and commented archives and names each fault', async () => {
  const files = { 'Local/com.microsoft.__Messages/Inbox/message_1.xml': messageXml() };
  const plain = olm(files);
  const read = (bytes) => readDirectory({ size: bytes.length, read: async (p, l) => bytes.slice(p, p + l) });
  assert.equal((await read(toZip64(plain)))[0].name, 'Local/com.microsoft.__Messages/Inbox/message_1.xml');
  const commented = new Uint8Array(plain.length + 5);
  commented.set(plain);
  commented.set(strToU8('hello'), plain.length);
  new DataView(commented.buffer).setUint16(plain.length - 2, 5, true);
  assert.equal((await read(commented)).length, 1);

  const withEnd = (mutate) => {
    const copy = Uint8Array.from(plain);
    mutate(new DataView(copy.buffer), copy.length - 22);
    return copy;
  };
  const dirOffset = new DataView(plain.buffer, plain.byteOffset).getUint32(plain.length - 22 + 16, true);
  const cases = [
    [new Uint8Array(10), 'ZIP: file too short'],
    [plain.subarray(0, plain.length - 3), 'ZIP: no end record'],
    [withEnd((v, e) => v.setUint32(e + 16, plain.length, true)), 'ZIP: directory beyond the end of the file'],
    [withEnd((v) => v.setUint32(dirOffset, 0x12345678, true)), 'ZIP: broken directory'],
    [withEnd((v, e) => v.setUint16(e + 10, 0xffff, true)), 'ZIP: ZIP64 locator missing'],
  ];
  for (const [bytes, message] of cases) await assert.rejects(read(bytes), { message }, message);
  await assert.rejects(
    openOlmReader(source(strToU8('not a zip file at all, clearly')), () => {}),
    { message: 'This is not an OLM file (it is no ZIP)' },
  );
  await assert.rejects(
    openOlmReader(source(olm({ 'a.txt': 'x' })), () => {}),
    { message: 'This ZIP is no archive of Outlook for Mac (it has no folder of messages)' },
  );
});

test('entries that lie about their size, method or encryption are refused', async () => {
  const bomb = zipSync({ 'x.bin': new Uint8Array(1 << 20) });
  const file = { size: bomb.length, read: async (p, l) => bomb.slice(p, p + l) };
  const [entry] = await readDirectory(file);
  const cases = [
    [{ ...entry, size: 1000 }, 'ZIP: entry unpacks to more than it declares'],
    [{ ...entry, size: entry.size + 10 }, 'ZIP: entry does not unpack to its declared size'],
    [{ ...entry, method: 12 }, 'ZIP: compression method 12 is not supported'],
    [{ ...entry, flags: 1 }, 'ZIP: encrypted entry'],
    [{ ...entry, offset: entry.offset + 1 }, 'ZIP: broken entry'],
    [{ ...entry, compressedSize: bomb.length }, 'ZIP: entry cut off'],
    [{ ...entry, size: 600 * 1024 * 1024 }, 'ZIP: entry too large'],
  ];
  for (const [bad, message] of cases) await assert.rejects(readEntry(file, bad), { message }, message);
  assert.equal((await readEntry(file, entry)).length, 1 << 20);
  const stored = zipSync({ 's.txt': strToU8('stored text') }, { level: 0 });
  const storedFile = { size: stored.length, read: async (p, l) => stored.slice(p, p + l) };
  const [plain] = await readDirectory(storedFile);
  assert.equal(new TextDecoder().decode(await readEntry(storedFile, plain)), 'stored text');
  await assert.rejects(readEntry(storedFile, { ...plain, size: 20 }), { message: 'ZIP: entry does not unpack to its declared size' });
});

test('the XML reader tolerates what exports hold', () => {
  const root = parseXml(
    '\ufeff<?xml version="1.0"?><!DOCTYPE a [<!ENTITY x "y">]><!-- c --><a k=v q=\'1\' r="&amp;&#65;&#0;&#x110000;"><b>one</c>two</b><![CDATA[<raw>]]>\r\nline<e/></a>',
  );
  const a = root.children[0];
  assert.deepEqual(a.attributes, { k: 'v', q: '1', r: '&A&#x110000;' });
  assert.equal(textOf(a.children[0]), 'onetwo');
  assert.equal(a.text, 'onetwo<raw>\nline');
  assert.equal(a.children[1].name, 'e');
  let deep = '';
  for (let i = 0; i < 10000; i++) deep += '<d>';
  assert.ok(parseXml(deep));
});

test('an OLM export opens through the worker with one folder per export folder', async () => {
  const { connect, testOpeners } = await import('./explorer-support.js');
  const { openOlmReader: open, isOlmArchive } = await import('../src/explorer/olm/olm-reader.js');
  const bytes = olm({
    'Local/com.microsoft.__Messages/Inbox/message_1.xml': messageXml({ subject: 'First' }),
    'Local/com.microsoft.__Messages/Inbox/message_2.xml': messageXml({ subject: 'Second' }),
    'Local/com.microsoft.__Messages/Sent/message_1.xml': messageXml({ subject: 'Third' }),
  });
  assert.equal(await isOlmArchive(source(bytes)), true);
  assert.equal(await isOlmArchive(source(olm({ 'a.txt': 'x' }))), false);
  const { source: files, add } = connect({ '/m/export.olm': bytes }, { openers: { ...testOpeners, olm: open } });
  const opened = await add('/m/export.olm');
  assert.equal(opened.format, 'olm');
  const own = (await files.listFolders()).filter((f) => f.fileId === opened.folderId);
  assert.deepEqual(
    own.slice(1).map((f) => [f.name, f.count]),
    [
      ['Inbox', 2],
      ['Sent', 1],
    ],
  );
  const { items } = await files.listMessages({ folderId: own[1].id, sort: 'date-asc', offset: 0, limit: 10 });
  const loaded = await files.loadMessage(items[0].id);
  assert.equal(loaded.text, 'plain body');
});

test('damaged exports end in an error or a partial list, never a hang', async () => {
  const files = {};
  for (let i = 0; i < 20; i++)
    files[`Local/com.microsoft.__Messages/F${i % 3}/message_${i}.xml`] = messageXml({ subject: `S${i}`, body: 'x'.repeat(i * 50) });
  files['Local/Contacts.xml'] = '<contacts elementCount="3"/>';
  const whole = olm(files);
  let seed = 11;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  for (let round = 0; round < 60; round++) {
    const bytes = Uint8Array.from(whole);
    for (let i = 0; i < 1 + (round % 8); i++) bytes[Math.floor(random() * bytes.length)] = Math.floor(random() * 256);
    const cut = round % 5 === 0 ? bytes.subarray(0, Math.floor(random() * bytes.length)) : bytes;
    const started = Date.now();
    try {
      const reader = await openOlmReader(source(cut), () => {});
      const { messages } = await collectScan(reader);
      for (const m of messages.slice(0, 3)) await reader.load(m.ref, HEADER).catch(() => null);
    } catch (error) {
      assert.ok(error instanceof Error);
    }
    assert.ok(Date.now() - started < 10000, `round ${round} took too long`);
  }
});
