import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connect, enc } from './explorer-support.js';

const MiB = 1024 * 1024;

const multipart = (parts, boundary = 'b') =>
  [`Content-Type: multipart/mixed; boundary="${boundary}"`, '', ...parts.flatMap((p) => [`--${boundary}`, p]), `--${boundary}--`, ''].join(
    '\r\n',
  );

/** A message nested `depth` multiparts deep. */
function nested(depth) {
  let body = 'Content-Type: text/plain\r\n\r\ninnermost';
  for (let i = 0; i < depth; i++) body = `Content-Type: multipart/mixed; boundary="n${i}"\r\n\r\n--n${i}\r\n${body}\r\n--n${i}--`;
  return body;
}

const head = 'From: a@example.com\r\nSubject: bad\r\n';
const cases = [
  [
    'truncated in a base64 part',
    head + multipart(['Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgoAAAANSUh']).slice(0, -12),
  ],
  ['truncated inside the head', 'From: a@example.com\r\nSubject: cut here\r\nContent-Type: multipart/mixed; bound'],
  ['a multipart without boundary', `${head}Content-Type: multipart/mixed\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\nlost\r\n--x--\r\n`],
  ['a boundary that never comes', `${head}Content-Type: multipart/mixed; boundary="nope"\r\n\r\n--other\r\n\r\ntext\r\n`],
  ['an unknown charset', `${head}Content-Type: text/plain; charset=x-martian\r\n\r\nhello`],
  ['a lying charset', `${head}Content-Type: text/plain; charset=utf-8\r\n\r\nGr\xfc\xdfe`],
  ['UTF-16 announced for ASCII', `${head}Content-Type: text/plain; charset=utf-16\r\n\r\nabc`],
  ['invalid base64', `${head}Content-Transfer-Encoding: base64\r\n\r\n!!!*** not base64 ***`],
  ['invalid quoted-printable', `${head}Content-Transfer-Encoding: quoted-printable\r\n\r\n=ZZ=4=\r\n=\r\nend=`],
  ['NUL bytes in head and body', 'From: a@exa\0mple.com\r\nSubject: n\0l\r\n\r\nbody\0\0\0with NULs'],
  ['multiparts nested 400 deep', head + nested(400)],
];

test('damaged messages still list; loading gives a message or a clear error', async () => {
  for (const [label, text] of cases) {
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);
    const { source, add } = connect({ '/b/x.eml': bytes, '/b/x.mbox': enc.encode(`From a@b.c Mon Jan  1 00:00:00 2024\n${text}\n`) });
    for (const path of ['/b/x.eml', '/b/x.mbox']) {
      const opened = await add(path);
      assert.equal(opened.ok, true, `${label} ${path}`);
      const { items } = await source.listMessages({ folderId: opened.folderId, offset: 0, limit: 5 });
      assert.equal(items.length, 1, label);
      try {
        const loaded = await source.loadMessage(items[0].id);
        assert.ok(Array.isArray(loaded.attachments), label);
      } catch (error) {
        assert.ok(error instanceof Error && error.message.length > 0, `${label}: ${error}`);
      }
    }
  }
});

test('an MBOX without a first separator line is read as a message, or refused without headers', async () => {
  const { add } = connect({
    '/b/headers.mbox': enc.encode('Subject: no separator\n\nbody\nFrom a@b.c Mon Jan  1 00:00:00 2024\nSubject: second\n\nx\n'),
    '/b/junk.mbox': enc.encode('garbage first line\nFrom a@b.c Mon Jan  1 00:00:00 2024\nno header here\n'),
  });
  assert.deepEqual(await add('/b/headers.mbox').then((r) => [r.ok, r.format]), [true, 'eml']);
  assert.deepEqual(await add('/b/junk.mbox'), { ok: false, reason: 'unsupported' });
});

// Larger than the full-text budget, so no background load of the whole
// message competes with the test's own requests.
test('a message of over 300 MB lists from its head alone and its source is cut at the limit', async () => {
  const size = 301 * MiB;
  const top = enc.encode('From a@b.c Mon Jan  1 00:00:00 2024\nFrom: big@example.com\nSubject: huge\n\n');
  const file = {
    size,
    read(offset, len) {
      const out = new Uint8Array(len).fill(0x41);
      for (let i = 0; i < len; i += 77) out[i] = 0x0a;
      if (offset < top.length) out.set(top.subarray(offset, Math.min(top.length, offset + len)));
      return out;
    },
  };
  const { source, add, reads } = connect({ '/b/big.mbox': file });
  const opened = await add('/b/big.mbox');
  assert.equal(opened.ok, true);
  const { items } = await source.listMessages({ folderId: opened.folderId, offset: 0, limit: 5 });
  assert.deepEqual(
    items.map((h) => [h.subject, h.size]),
    [['huge', size]],
  );
  assert.ok(reads.every((r) => r.len <= 4 * MiB));
  const raw = await source.loadRaw(items[0].id, 1000);
  assert.equal(raw.truncated, true);
  assert.equal(raw.bytes.length, 1000);
  assert.ok(
    reads.some((r) => r.offset === 0 && r.len === 1000 + 4096),
    'only the limit and a little more are read',
  );
  source.dispose();
});
