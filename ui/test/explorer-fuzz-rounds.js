// Runs in a worker thread for the fuzz test: damages the fixtures at random
// and puts each result through the worker core, reporting before every
// parse so that the test's watchdog can name a parse that never ends.
import { parentPort, workerData } from 'node:worker_threads';
import { readFileSync } from 'node:fs';
import { connect, enc, mboxOf } from './explorer-support.js';
import { makeMsg } from './explorer-msg-maker.js';

/** A small seeded generator (mulberry32), so a failing round can be replayed. */
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const nested = (depth) => {
  let body = 'Content-Type: text/plain\r\n\r\ninnermost\r\n';
  for (let i = 0; i < depth; i++) body = `Content-Type: multipart/mixed; boundary="b${i}"\r\n\r\n--b${i}\r\n${body}--b${i}--\r\n`;
  return body;
};

const eml = [
  'From: =?utf-8?B?SsO2cmc=?= <j@example.com>',
  'To: a@x.org, "B, b" <b@x.org>',
  'Subject: =?iso-8859-1?Q?Gr=FC=DFe?=',
  'Date: Tue, 5 Mar 2024 10:00:00 +0100',
  'MIME-Version: 1.0',
  'Content-Type: multipart/mixed; boundary="outer"',
  '',
  '--outer',
  'Content-Type: multipart/alternative; boundary="alt"',
  '',
  '--alt',
  'Content-Type: text/plain; charset=utf-8',
  'Content-Transfer-Encoding: quoted-printable',
  '',
  'Gr=C3=BC=C3=9Fe =',
  'aus K=C3=B6ln',
  '--alt',
  'Content-Type: text/html; charset=windows-1252',
  'Content-Transfer-Encoding: base64',
  '',
  'PHA+R3L832U8L3A+',
  '--alt--',
  '--outer',
  'Content-Type: image/png; name="a.png"',
  'Content-ID: <a@x>',
  'Content-Transfer-Encoding: base64',
  '',
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  '--outer',
  nested(12),
  '--outer--',
  '',
].join('\r\n');

const fixtures = [
  ['mail.eml', enc.encode(eml)],
  [
    'box.mbox',
    enc.encode(
      mboxOf([
        { subject: 'one', body: '>From quoted\nbody' },
        { subject: 'two', extra: 'Content-Type: text/plain; charset=x-lying' },
        { subject: 'three' },
      ]) + eml.replace(/^/, 'From z@z.z Mon Jan  1 00:00:00 2024\r\n'),
    ),
  ],
  ['sample.msg', new Uint8Array(readFileSync(new URL('./fixtures/explorer-msg/plain_jpeg_attached.msg', import.meta.url)))],
  [
    'made.msg',
    makeMsg({
      subject: 'made',
      senderName: 'A',
      senderSmtp: 'a@b.c',
      body: 'x'.repeat(3000),
      html: enc.encode('<p>hi <img src="cid:c@d"></p>'),
      recipients: [{ name: 'B', address: 'b@c.d' }],
      attachments: [{ name: 'c.png', contentId: 'c@d', data: new Uint8Array(5000) }],
    }),
  ],
];

/** @param {Uint8Array} bytes @param {() => number} rnd */
function mutate(bytes, rnd) {
  let out = bytes.slice();
  const pick = (n) => Math.floor(rnd() * n);
  const steps = 1 + pick(6);
  const done = [];
  for (let s = 0; s < steps; s++) {
    const kind = pick(7);
    const at = pick(out.length || 1);
    if (kind === 0) {
      for (let i = 0; i < 1 + pick(8); i++) out[pick(out.length)] = pick(256);
      done.push('bytes');
    } else if (kind === 1) {
      out = out.slice(0, at);
      done.push(`cut at ${at}`);
    } else if (kind === 2) {
      out = Uint8Array.from([...out.subarray(0, at), ...new Uint8Array(1 + pick(64)), ...out.subarray(at)]);
      done.push('NUL bytes');
    } else if (kind === 3) {
      const len = pick(Math.min(4096, out.length - at) + 1);
      out = Uint8Array.from([...out.subarray(0, at), ...out.subarray(at + len)]);
      done.push(`removed ${len}`);
    } else if (kind === 4) {
      const len = pick(Math.min(2048, out.length - at) + 1);
      out = Uint8Array.from([...out.subarray(0, at + len), ...out.subarray(at, at + len), ...out.subarray(at + len)]);
      done.push(`doubled ${len}`);
    } else if (kind === 5 && out.length >= 4) {
      // A number written over a compound file's header or sector chains.
      const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
      const where = rnd() < 0.5 ? 0x2c + 4 * pick(40) : 4 * pick(out.length >> 2);
      if (where + 4 <= out.length) view.setInt32(where, [-2, -1, 0, 1, 2, 0x7fffffff, pick(64)][pick(7)], true);
      done.push(`int at ${where}`);
    } else {
      const text = ['=?utf-8?B?***?=', '=?x?Q?=ZZ?=', '--outer\r\n', 'boundary="', '\r\n\r\n', '=\r\n', 'From x 10:00\n', 'charset=utf-16'][
        pick(8)
      ];
      out = Uint8Array.from([...out.subarray(0, at), ...enc.encode(text), ...out.subarray(at)]);
      done.push(`text ${JSON.stringify(text)}`);
    }
  }
  return { bytes: out, done: done.join(', ') };
}

// The test runner may load this file as a test of its own: then it does nothing.
if (parentPort) {
  const { seed, rounds, budgetMs } = workerData;
  const rnd = random(seed);
  const started = Date.now();
  let round = 0;
  for (; round < rounds && Date.now() - started < budgetMs; round++) {
    const [name, original] = fixtures[round % fixtures.length];
    const { bytes, done } = mutate(original, rnd);
    parentPort.postMessage({ round, what: `${name}: ${done}` });
    const { source, add } = connect({ [`/f/${name}`]: bytes });
    const opened = await add(`/f/${name}`);
    if (opened.ok) {
      const { items } = await source.listMessages({ folderId: opened.folderId, offset: 0, limit: 5, query: 'gr x' });
      const all = await source.listMessages({ folderId: opened.folderId, offset: 0, limit: 3 });
      for (const header of [...items, ...all.items]) {
        await source.loadMessage(header.id).catch((error) => {
          if (!(error instanceof Error) || error.name === 'ReadClosedError') throw error;
        });
        await source.loadRaw(header.id, 500).catch((error) => {
          if (!(error instanceof Error) || error.name === 'ReadClosedError') throw error;
        });
      }
    } else if (!['read', 'unsupported'].includes(opened.reason)) {
      throw new Error(`unexpected refusal ${opened.reason} for ${name}: ${done}`);
    }
    await source.clear();
  }
  parentPort.postMessage({ finished: round });
}
