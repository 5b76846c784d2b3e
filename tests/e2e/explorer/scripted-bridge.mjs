// A bridge scripted inside the explorer window: a file tree in memory for
// `explorer_list` and `explorer_read`, recorded saves and print documents,
// and events the test fires. The page runs a second instance of itself on it
// (the module the window loaded exports its start function), so everything
// but the native side is the real page on the real engine.

/**
 * Runs in the page: starts the page on a scripted bridge over `files`
 * ({path: text}); listings are given per requested path.
 */
export function startScripted(files, listings, extra) {
  const encoder = new TextEncoder();
  const bytes = new Map(Object.entries(files).map(([path, content]) => [path, encoder.encode(content)]));
  const handlers = new Map();
  const fake = {
    saved: [],
    printed: [],
    calls: [],
    fire(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler({ event, payload });
    },
  };
  const answers = {
    explorer_take_request: () => null,
    explorer_list: ({ path }) => {
      if (!(path in listings)) throw 'NOT_FOUND';
      return listings[path];
    },
    explorer_read: ({ path, offset, len }) => {
      const data = bytes.get(path);
      if (!data) throw 'NOT_FOUND';
      return data.slice(offset, offset + len).buffer;
    },
    explorer_save_file: (body, options) => {
      fake.saved.push({ name: decodeURIComponent(options.headers.name), bytes: Array.from(new Uint8Array(body.buffer ?? body, body.byteOffset ?? 0, body.byteLength)) });
      return `/saved/${decodeURIComponent(options.headers.name)}`;
    },
    print_document: ({ html, title }) => {
      fake.printed.push({ html, title });
      setTimeout(() => fake.fire('print-ready', null), 0);
      return null;
    },
    explorer_unpack_zip: ({ path }) => extra.unpacked?.[path] ?? 'READ_FAILED',
    decrypt_encrypted_archive: ({ vaultPath, password }) => {
      if (password !== extra.vaultPassword) throw 'Decryption failed';
      return JSON.stringify({ outputDir: extra.decrypted[vaultPath], skipped: { count: 0, names: [] } });
    },
  };
  const bridge = {
    label: 'explorer',
    async invoke(name, args, options) {
      fake.calls.push(name);
      const answer = answers[name];
      if (!answer) throw `unknown command ${name}`;
      return answer(args, options);
    },
    plugin: async () => null,
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      return () => handlers.get(event).delete(handler);
    },
    emitTo: async () => null,
  };
  window.__scripted = fake;
  return import('./explorer.js').then((page) => {
    document.getElementById('page').hidden = true;
    const root = document.createElement('div');
    root.id = 'scripted-root';
    document.body.append(root);
    page.startExplorerPage(root, bridge);
    return true;
  });
}
