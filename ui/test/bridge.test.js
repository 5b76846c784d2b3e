import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBridge } from '../src/bridge/bridge.js';
import { HAND_OVER_PIECE_BYTES } from '../src/bridge/channel.js';
import { createEventRegistry } from '../src/bridge/events.js';

/** A fetch that records each request and answers with `reply`. */
function fakeFetch(reply) {
  const calls = [];
  const fetchFn = async (url, init) => {
    calls.push({ url, init });
    return reply(url, init);
  };
  return { calls, fetchFn };
}

const json = (status, value) => new Response(JSON.stringify(value), { status, headers: { 'content-type': 'application/json' } });

test('invoke posts JSON arguments with the token and resolves with the JSON answer', async () => {
  const { calls, fetchFn } = fakeFetch(() => json(200, { exists: true }));
  const { bridge } = createBridge({ label: 'main', token: 'secret' }, fetchFn);
  assert.deepEqual(await bridge.invoke('path_exists', { path: '/tmp' }), { exists: true });
  assert.equal(calls[0].url, '/__ipc/path_exists');
  assert.equal(calls[0].init.method, 'POST');
  assert.equal(calls[0].init.headers['x-qb-token'], 'secret');
  assert.equal(calls[0].init.headers['content-type'], 'application/json');
  assert.equal(calls[0].init.body, '{"path":"/tmp"}');
});

test('invoke without arguments sends an empty object', async () => {
  const { calls, fetchFn } = fakeFetch(() => json(200, null));
  const { bridge } = createBridge({ label: 'main', token: 't' }, fetchFn);
  assert.equal(await bridge.invoke('take_opened_files'), null);
  assert.equal(calls[0].init.body, '{}');
});

test('bytes travel as a raw body with the caller headers, and the token cannot be replaced', async () => {
  const { calls, fetchFn } = fakeFetch(() => json(200, '/home/u/a.eml'));
  const { bridge } = createBridge({ label: 'explorer', token: 'right' }, fetchFn);
  const bytes = new Uint8Array([0, 1, 255]);
  await bridge.invoke('explorer_save_file', bytes, { headers: { name: 'a.eml', 'x-qb-token': 'wrong' } });
  const { headers, body } = calls[0].init;
  assert.equal(headers['content-type'], 'application/octet-stream');
  assert.equal(headers.name, 'a.eml');
  assert.equal(headers['x-qb-token'], 'right');
  assert.equal(body, bytes);
});

test('a byte answer resolves with an ArrayBuffer', async () => {
  const { fetchFn } = fakeFetch(() => new Response(new Uint8Array([7, 8]), { headers: { 'content-type': 'application/octet-stream' } }));
  const { bridge } = createBridge({ label: 'explorer', token: 't' }, fetchFn);
  const answer = await bridge.invoke('explorer_read', { path: '/a', offset: 0, len: 2 });
  assert.ok(answer instanceof ArrayBuffer);
  assert.deepEqual([...new Uint8Array(answer)], [7, 8]);
});

test('a large byte answer handed to the page is taken by the id its response names, once', async () => {
  const taken = new Uint8Array([1, 2, 3]).buffer;
  const handed = new Map([['id-1', taken]]);
  const takeBytes = (id) => {
    const bytes = handed.get(id);
    handed.delete(id);
    return bytes;
  };
  const { fetchFn } = fakeFetch(() => new Response('id-1', { headers: { 'content-type': 'application/x-quillbox-page-bytes' } }));
  const { bridge } = createBridge({ label: 'explorer', token: 't' }, fetchFn, { take: takeBytes, give: () => null });
  const answer = await bridge.invoke('explorer_read', { path: '/a', offset: 0, len: 3 });
  assert.ok(answer instanceof ArrayBuffer);
  assert.deepEqual([...new Uint8Array(answer)], [1, 2, 3]);
  // The buffer handed over itself, not a copy: it stays transferable.
  assert.equal(answer, taken);
  // The same id again (or without a receiver at all): the bytes are not there.
  const missing = "internal error: the answer's bytes did not reach the page";
  await assert.rejects(bridge.invoke('explorer_read', {}), (error) => (assert.equal(error, missing), true));
  const { bridge: without } = createBridge({ label: 'explorer', token: 't' }, fetchFn);
  await assert.rejects(without.invoke('explorer_read', {}), (error) => (assert.equal(error, missing), true));
});

test('large raw bodies are handed over first and named by their id; small ones travel in the request', async () => {
  const given = [];
  const pageBytes = {
    take: () => undefined,
    give: async (bytes) => (bytes.byteLength > 200 * 1024 ? Promise.reject('TOO_LARGE') : (given.push(bytes), `id-${given.length}`)),
  };
  const { calls, fetchFn } = fakeFetch(() => json(200, 'saved'));
  const { bridge } = createBridge({ label: 'explorer', token: 'right' }, fetchFn, pageBytes);
  const cases = [
    { name: 'small', bytes: new Uint8Array(64 * 1024 - 1), handed: undefined },
    { name: 'large', bytes: new Uint8Array(64 * 1024), handed: 'id-1' },
    { name: 'large buffer', bytes: new ArrayBuffer(100 * 1024), handed: 'id-2' },
  ];
  for (const { name, bytes, handed } of cases) {
    // A caller's own header cannot name a handed-over body.
    await bridge.invoke('explorer_save_file', bytes, { headers: { name: 'a.eml', 'X-QB-Handed-Body': 'forged' } });
    const { headers, body } = calls.at(-1).init;
    // The native side reads a copy, never the caller's buffer.
    if (handed) assert.ok(given.at(-1) !== bytes && given.at(-1).byteLength === bytes.byteLength, name);
    assert.equal(headers['x-qb-handed-body'], handed, name);
    assert.equal(headers['X-QB-Handed-Body'], undefined, name);
    assert.equal(headers.name, 'a.eml', name);
    assert.equal(headers['content-type'], 'application/octet-stream', name);
    assert.equal(body.byteLength, handed ? 0 : bytes.byteLength, name);
  }
  assert.deepEqual(
    given.map((bytes) => bytes.byteLength),
    [64 * 1024, 100 * 1024],
  );
  // The hand-over's refusal is the call's, and no request is made.
  const before = calls.length;
  await assert.rejects(
    bridge.invoke('explorer_save_file', new Uint8Array(300 * 1024)),
    (error) => (assert.equal(error, 'TOO_LARGE'), true),
  );
  assert.equal(calls.length, before);
});

test('a body larger than a piece is handed over in pieces through one buffer, and whole', async () => {
  const piece = HAND_OVER_PIECE_BYTES;
  const source = new Uint8Array(2 * piece + 5).map((_, i) => (i * 7) % 251);
  const cases = [
    { name: 'every piece taken', refuseAt: -1, handed: 'id-body', sizes: [piece, piece, 5] },
    { name: 'a piece refused', refuseAt: 1, handed: undefined, sizes: [piece, piece] },
  ];
  for (const { name, refuseAt, handed, sizes } of cases) {
    const pieces = [];
    const buffers = new Set();
    const pageBytes = {
      take: () => undefined,
      give: (bytes, more) => {
        buffers.add(bytes.buffer);
        pieces.push(bytes.slice());
        if (pieces.length - 1 === refuseAt) return null;
        return more ? true : Promise.resolve('id-body');
      },
    };
    const { calls, fetchFn } = fakeFetch(() => json(200, 'saved'));
    const { bridge } = createBridge({ label: 'explorer', token: 't' }, fetchFn, pageBytes);
    await bridge.invoke('explorer_save_file', source, { headers: { name: 'big.eml' } });
    const { headers, body } = calls.at(-1).init;
    assert.deepEqual(
      pieces.map((bytes) => bytes.byteLength),
      sizes,
      name,
    );
    // One buffer of the channel's own carried every piece, never the caller's.
    assert.equal(buffers.size, 1, name);
    assert.ok(!buffers.has(source.buffer), name);
    assert.equal(headers['x-qb-handed-body'], handed, name);
    if (handed) {
      const joined = new Uint8Array(source.length);
      let at = 0;
      for (const bytes of pieces) {
        joined.set(bytes, at);
        at += bytes.length;
      }
      assert.deepEqual(joined, source, name);
      assert.equal(body.byteLength, 0, name);
    } else {
      // Refused on the way: the body travels in the request.
      assert.equal(body.byteLength, source.byteLength, name);
    }
  }
});

test('refusals reject with the JSON value, or the text when it is not JSON', async () => {
  const cases = [
    { name: 'JSON text', reply: () => json(400, 'NOT_ALLOWED'), expected: 'NOT_ALLOWED' },
    { name: 'JSON object', reply: () => json(400, { code: 1 }), expected: { code: 1 } },
    { name: 'plain text', reply: () => new Response('gone', { status: 404 }), expected: 'gone' },
    {
      name: 'network failure',
      reply: () => {
        throw new TypeError('Load failed');
      },
      expected: 'TypeError: Load failed',
    },
  ];
  for (const { name, reply, expected } of cases) {
    const { bridge } = createBridge({ label: 'main', token: 't' }, fakeFetch(reply).fetchFn);
    await assert.rejects(bridge.invoke('x'), (error) => (assert.deepEqual(error, expected, name), true));
  }
});

test('command names are percent-encoded; plugin operations use their own path', async () => {
  const { calls, fetchFn } = fakeFetch(() => json(200, null));
  const { bridge } = createBridge({ label: 'main', token: 't' }, fetchFn);
  await bridge.invoke('a/b?c');
  await bridge.emitTo('main', 'explorer-plain-folder', { path: '/x' });
  await bridge.emit('ping');
  assert.equal(calls[0].url, '/__ipc/a%2Fb%3Fc');
  assert.equal(calls[1].url, '/__plugin/event%7Cemit_to');
  assert.deepEqual(JSON.parse(calls[1].init.body), {
    target: 'main',
    event: 'explorer-plain-folder',
    payload: { path: '/x' },
  });
  assert.deepEqual(JSON.parse(calls[2].init.body), { event: 'ping', payload: null });
});

test('the bridge object cannot be changed by the page', () => {
  const { bridge } = createBridge({ label: 'main', token: 't' }, fakeFetch(() => json(200, null)).fetchFn);
  assert.throws(() => {
    // biome-ignore lint/suspicious/noRedundantUseStrict: says why the assignment throws
    'use strict';
    bridge.label = 'explorer';
  }, TypeError);
});

test('dispatch reaches every listener of the event, survives a failing one, and unlisten stops it', () => {
  const { listen, dispatch } = createEventRegistry();
  const seen = [];
  const original = console.error;
  console.error = () => {};
  try {
    listen('open-file', () => {
      throw new Error('broken');
    });
    const unlisten = listen('open-file', (e) => seen.push(e));
    listen('other', () => seen.push('wrong'));
    dispatch('open-file', { n: 1 });
    unlisten();
    dispatch('open-file', { n: 2 });
    dispatch('nobody-listens', null);
  } finally {
    console.error = original;
  }
  assert.deepEqual(seen, [{ event: 'open-file', payload: { n: 1 } }]);
});

test('the same handler listening twice is called twice and unlistened separately', () => {
  const { listen, dispatch } = createEventRegistry();
  let count = 0;
  const handler = () => count++;
  const first = listen('e', handler);
  listen('e', handler);
  first();
  dispatch('e', null);
  assert.equal(count, 1);
});
