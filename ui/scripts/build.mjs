// @ts-check
// Builds the pages into dist/: dist/bridge.js (the script the native side
// injects) and dist/pages/ (what qbapp://localhost/ serves): every pages/*.js
// bundled as an ES module, every other file copied as it is.
import { build } from 'esbuild';
import { cpSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const dist = join(root, 'dist');
const pagesIn = join(root, 'pages');
const pagesOut = join(dist, 'pages');

rmSync(dist, { recursive: true, force: true });
mkdirSync(pagesOut, { recursive: true });

await build({
  entryPoints: [join(root, 'src/bridge/main.js')],
  outfile: join(dist, 'bridge.js'),
  bundle: true,
  format: 'iife',
  target: 'es2022',
  logLevel: 'warning',
});

// The explorer page reads Outlook files for its contacts view with the same
// Node-flavoured packages as the parse worker (see below), so it is built
// with the worker's shim and alias; the other pages stay without them.
const NODE_FLAVOURED = ['explorer.js'];
const entries = readdirSync(pagesIn).filter((name) => name.endsWith('.js'));
for (const group of [entries.filter((n) => !NODE_FLAVOURED.includes(n)), entries.filter((n) => NODE_FLAVOURED.includes(n))]) {
  if (group.length === 0) continue;
  const nodeFlavoured = NODE_FLAVOURED.includes(group[0]);
  await build({
    entryPoints: group.map((name) => join(pagesIn, name)),
    outdir: pagesOut,
    bundle: true,
    format: 'esm',
    target: 'es2022',
    loader: { '.woff2': 'file', '.png': 'file', '.svg': 'file' },
    ...(nodeFlavoured
      ? { platform: 'browser', inject: [join(root, 'scripts/buffer-shim.mjs')], alias: { fs: join(root, 'scripts/empty-module.mjs') } }
      : {}),
    logLevel: 'warning',
  });
}

// The explorer's parse worker, served beside the pages. Its readers include
// CommonJS packages written for Node: `Buffer` comes from the npm shim and
// `fs` (imported but unused in a browser) resolves to nothing.
await build({
  entryPoints: { 'parse-worker': join(root, 'src/explorer/worker/parse-worker.js') },
  outdir: pagesOut,
  bundle: true,
  format: 'esm',
  target: 'es2022',
  platform: 'browser',
  inject: [join(root, 'scripts/buffer-shim.mjs')],
  alias: { fs: join(root, 'scripts/empty-module.mjs') },
  logLevel: 'warning',
});

for (const entry of readdirSync(pagesIn, { withFileTypes: true })) {
  if (entry.isFile() && entry.name.endsWith('.js')) continue;
  cpSync(join(pagesIn, entry.name), join(pagesOut, entry.name), { recursive: true });
}
