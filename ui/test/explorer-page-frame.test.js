// The explorer page's frame with a scripted bridge: listings, labels,
// archives and their dialogs, requests, notices and the error wording.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createExplorerActions, encodeSaveName } from '../src/explorer/page/explorer-actions.js';
import { explorerErrorText, archiveErrorText } from '../src/explorer/page/explorer-errors.js';
import { addCard, addNote } from '../src/explorer/page/notices.js';
import { text } from '../src/shared/i18n/lookup.js';

/** A bridge that answers from a table of listings and records every call. */
function fakeBridge(answers = {}) {
  const calls = [];
  const handlers = new Map();
  const emitted = [];
  return {
    calls,
    emitted,
    invoke: async (name, args, options) => {
      calls.push({ name, args, options });
      const answer = answers[name];
      const value = typeof answer === 'function' ? await answer(args) : answer;
      if (value instanceof Error) throw value.message;
      return value ?? null;
    },
    listen: (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    emitTo: async (target, event, payload) => {
      emitted.push({ target, event, payload });
    },
    fire: (event, payload) => handlers.get(event)?.({ event, payload }),
  };
}

function frame(answers) {
  const bridge = fakeBridge(answers);
  const opened = [];
  const actions = createExplorerActions({
    bridge,
    locale: () => 'en',
    openMail: async (entries) => {
      opened.push(entries);
    },
  });
  return { bridge, opened, actions, state: () => actions.store.get() };
}

const FOLDER = [
  { path: '/m/box/a.eml', name: 'a.eml', size: 10 },
  { path: '/m/box/sub/b.eml', name: 'b.eml', size: 20, folder: 'sub' },
  { path: '/m/box/c.zip', name: 'c.zip', size: 30 },
  { path: '/m/box/d.qbvault', name: 'd.qbvault', size: -4 },
  { path: '/m/box/x.pst', name: 'x.pst', size: Number.NaN },
  { path: '', name: 'nameless' },
];

test('a dropped folder opens its EML files with folder labels and lists its archives without a dialog', async () => {
  const { bridge, opened, actions, state } = frame({ explorer_list: ({ path }) => (path === '/m/box' ? FOLDER : []) });
  const stop = actions.listen();
  bridge.fire('drag-enter', {});
  assert.equal(state().dragActive, true);
  bridge.fire('drag-drop', { paths: ['/m/box'] });
  await actions.idle();
  assert.equal(state().dragActive, false);
  assert.deepEqual(opened, [
    [
      { path: '/m/box/a.eml', name: 'a.eml', size: 10, folder: 'box' },
      { path: '/m/box/sub/b.eml', name: 'b.eml', size: 20, folder: 'box/sub' },
      { path: '/m/box/x.pst', name: 'x.pst', size: 0 },
    ],
  ]);
  assert.deepEqual(
    state().archives.map((a) => a.name),
    ['c.zip', 'd.qbvault'],
  );
  assert.equal(state().archives[1].size, 0);
  assert.equal(state().dialog, null);
  assert.deepEqual(
    state().outlookFiles.map((o) => o.name),
    ['x.pst'],
  );
  assert.equal(state().busy, null);
  stop();
});

test('a single ZIP picked through "Open files" shows the ZIP dialog at once; unpacking opens the new folder', async () => {
  const { bridge, opened, actions, state } = frame({
    explorer_pick_files: ['/m/c.zip'],
    explorer_list: ({ path }) =>
      path === '/m/c.zip' ? [{ path: '/m/c.zip', name: 'c.zip', size: 30 }] : [{ path: '/m/c/a.eml', name: 'a.eml', size: 1 }],
    explorer_unpack_zip: '/m/c',
  });
  await actions.pickFiles();
  await actions.idle();
  assert.equal(bridge.calls[0].args.label, text('explorer.fileTypeName', 'en'));
  assert.equal(state().dialog?.kind, 'zip');
  assert.equal(state().dialog?.entry.name, 'c.zip');
  await actions.unpackZip();
  await actions.idle();
  assert.equal(state().dialog, null);
  assert.deepEqual(opened, [[{ path: '/m/c/a.eml', name: 'a.eml', size: 1, folder: 'c' }]]);
});

test('an unpack refused as too large shows its own sentence in the dialog', async () => {
  const { actions, state } = frame({ explorer_unpack_zip: new Error('TOO_LARGE: 9 GB') });
  actions.openArchive({ path: '/m/c.zip', name: 'c.zip', size: 0 });
  await actions.unpackZip();
  await actions.idle();
  assert.equal(state().dialog?.error, text('explorer.err.unpackTooLarge', 'en'));
  assert.equal(state().dialog?.working, false);
});

test('requests: an archive request opens its dialog by file name; a blank path is ignored', async () => {
  let answer = { kind: 'folder', path: '   ' };
  const { bridge, actions, state } = frame({ explorer_take_request: () => answer, explorer_list: [] });
  const stop = actions.listen();
  await actions.idle();
  assert.equal(bridge.calls.filter((c) => c.name === 'explorer_list').length, 0);
  answer = { kind: 'archive', path: '/m/old/2023.qbvault' };
  bridge.fire('explorer-request', null);
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(state().dialog?.kind, 'vault');
  assert.equal(state().dialog?.entry.name, '2023.qbvault');
  stop();
});

test('a decrypted archive tells the main window, warns about the plain folder and opens it', async () => {
  const { bridge, actions, state, opened } = frame({
    decrypt_encrypted_archive: JSON.stringify({ outputDir: '/m/old/2023', skipped: { count: 1, names: ['x.bin'] } }),
    explorer_list: [{ path: '/m/old/2023/a.eml', name: 'a.eml', size: 1 }],
  });
  actions.openArchive({ path: '/m/old/2023.qbvault', name: '2023.qbvault', size: 0 });
  await actions.decryptArchive('secret');
  await actions.idle();
  const call = bridge.calls.find((c) => c.name === 'decrypt_encrypted_archive');
  assert.deepEqual(call.args, { vaultPath: '/m/old/2023.qbvault', outputDir: '/m/old', password: 'secret' });
  assert.deepEqual(bridge.emitted, [{ target: 'main', event: 'explorer-plain-folder', payload: { path: '/m/old/2023' } }]);
  assert.equal(state().dialog, null);
  assert.ok(state().notes.some((n) => n.kind === 'warning' && n.text.includes('/m/old/2023')));
  assert.ok(state().notes.some((n) => n.text.includes('x.bin')));
  assert.equal(opened.length, 1);
});

test('a failed decryption keeps the dialog open with the archive sentence', async () => {
  const { actions, state } = frame({ decrypt_encrypted_archive: new Error('Decryption failed: tag mismatch') });
  actions.openArchive({ path: '/m/v.qbvault', name: 'v.qbvault', size: 0 });
  await actions.decryptArchive('nope');
  await actions.idle();
  assert.equal(state().dialog?.error, text('settings.wrongPasswordOrCorrupted', 'en'));
});

test('listing failures and empty listings become notices with the name', async () => {
  const { actions, state } = frame({ explorer_list: ({ path }) => (path === '/gone' ? new Error('NOT_FOUND') : []) });
  await actions.openPaths(['/gone', '/empty/']);
  assert.deepEqual(
    state().notes.map((n) => n.text),
    [
      text('explorer.err.withName', 'en', { name: 'gone', message: text('explorer.err.notFound', 'en') }),
      text('explorer.noMailFiles', 'en', { name: 'empty' }),
    ],
  );
});

test('error words per context', () => {
  const cases = [
    ['NOT_ALLOWED', 'save', 'explorer.err.saveNotAllowed'],
    ['NOT_ALLOWED: /x', 'open', 'explorer.err.notAllowed'],
    ['TOO_LARGE', 'unpack', 'explorer.err.unpackTooLarge'],
    ['TOO_LARGE', 'open', 'explorer.err.generic'],
    ['TOO_LARGE', 'save', 'explorer.err.saveTooLarge'],
    ['TOO_MANY_FILES', 'unpack', 'explorer.err.tooManyFilesZip'],
    ['READ_FAILED', 'print', 'errors.fileNotRead'],
    ['X_NOT_ALLOWED', 'save', 'explorer.err.saveFailed'],
    ['something odd', 'print', 'explorer.err.printFailed'],
    ['zzz', 'open', 'explorer.err.generic'],
  ];
  for (const [raw, context, key] of cases) assert.equal(explorerErrorText(raw, 'en', context), text(key, 'en'), `${raw} / ${context}`);
  assert.match(explorerErrorText('DISK_FULL:/x|1048576', 'en', 'save'), /1\.0 MB/);
  for (const [raw, key] of [
    ['Archive damaged or incomplete', 'settings.wrongPasswordOrCorrupted'],
    ['wrong password', 'settings.wrongPasswordOrCorrupted'],
    ['create output folder: denied', 'explorer.err.writeFailed'],
    ['Unsupported vault version 9', 'explorer.err.notAnArchive'],
    ['NOT_FOUND', 'explorer.err.notFound'],
  ]) {
    assert.equal(archiveErrorText(raw, 'en'), text(key, 'en'), raw);
  }
});

test('notes are shown once and at most four; cards evict the oldest info card first', () => {
  let notes = [];
  for (const t of ['a', 'b', 'a', 'c', 'd', 'e']) notes = addNote(notes, 'info', t);
  assert.deepEqual(
    notes.map((n) => n.text),
    ['b', 'c', 'd', 'e'],
  );
  let cards = [];
  cards = addCard(cards, { kind: 'error', title: 'E', text: '1' }, 0);
  cards = addCard(cards, { kind: 'info', title: 'I', text: '2' }, 0);
  cards = addCard(cards, { kind: 'error', title: 'E', text: '3' }, 0);
  cards = addCard(cards, { kind: 'info', title: 'I', text: '4' }, 0);
  cards = addCard(cards, { kind: 'info', title: 'I', text: '2' }, 500);
  assert.equal(cards.length, 4);
  assert.equal(cards.find((c) => c.text === '2').shownAt, 500, 'an equal info card restarts its timer');
  cards = addCard(cards, { kind: 'error', title: 'E', text: '5' }, 600);
  assert.deepEqual(
    cards.map((c) => c.text),
    ['1', '3', '4', '5'],
  );
});

test('save names are made well-formed before they are encoded', () => {
  assert.equal(encodeSaveName('a\uD800b.txt'), encodeURIComponent('a\uFFFDb.txt'));
  assert.equal(encodeSaveName('Grüße 😀.eml'), encodeURIComponent('Grüße 😀.eml'));
});
