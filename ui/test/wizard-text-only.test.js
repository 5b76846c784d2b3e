import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

/** Every script below a folder. */
function scripts(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return scripts(path);
    return /\.(jsx?|mjs)$/.test(entry.name) ? [path] : [];
  });
}

test('the main page inserts server texts as text: no markup is built from strings', () => {
  const root = new URL('../src/', import.meta.url).pathname;
  const offenders = [
    ...scripts(join(root, 'main')),
    ...scripts(join(root, 'shared/wizard')),
    ...scripts(join(root, 'shared/providers')),
  ].filter((path) =>
    /innerHTML|outerHTML|dangerouslySetInnerHTML|insertAdjacentHTML|document\.write|\beval\(|new Function\(/.test(
      readFileSync(path, 'utf8'),
    ),
  );
  assert.deepEqual(offenders, []);
});
