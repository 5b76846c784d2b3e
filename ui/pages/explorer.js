// The explorer window's page. Its reader and views build on this shell; for
// now it opens the folder the main window hands over and lists what it finds.
import '../src/styles/base.css';
import { applyStoredLanguage } from '../src/shared/page-language.js';
import { text } from '../src/shared/i18n/lookup.js';
import { createFileSource } from '../src/explorer/engine/file-source.js';

/** File kinds the reader opens; archives wait for their own dialog. */
const MAIL_FILE = /\.(eml|mbox|msg|pst|ost|olm)$/i;
/** Rows shown per folder. */
const FIRST_PAGE = 20;

const locale = applyStoredLanguage(window.localStorage);
const bridge = /** @type {any} */ (window).__QUILLBOX__;
const page = /** @type {HTMLElement} */ (document.getElementById('page'));
const heading = document.createElement('h1');
heading.textContent = text('welcome.explorerTitle', locale);
const status = document.createElement('p');
status.id = 'explorer-status';
const listing = document.createElement('section');
listing.id = 'explorer-listing';
page.append(heading, status, listing);

const source = createFileSource({
  invoke: (name, args) => bridge.invoke(name, args),
  createWorker: () => /** @type {any} */ (new Worker('parse-worker.js', { type: 'module' })),
});
source.setSinglesName(text('viewer.singleFiles', locale)).catch(() => {});

/** Shows each folder with its first rows, as text only. */
async function render() {
  const sections = [];
  for (const folder of await source.listFolders()) {
    const section = document.createElement('div');
    section.className = 'explorer-folder';
    section.dataset.folderId = folder.id;
    const title = document.createElement('h2');
    title.textContent = `${folder.name} · ${folder.count}`;
    const rows = document.createElement('ol');
    const { items } = await source.listMessages({ folderId: folder.id, sort: 'date-desc', locale, query: '', offset: 0, limit: FIRST_PAGE });
    for (const header of items) {
      const row = document.createElement('li');
      row.textContent = `${header.from} — ${header.subject || text('viewer.noSubject', locale)}`;
      rows.append(row);
    }
    section.append(title, rows);
    sections.push(section);
  }
  listing.replaceChildren(...sections);
}

// Rows show while a file is still being scanned: each change notice of the
// worker draws again, one drawing at a time.
let drawing = false;
let drawAgain = false;
let openedAt = 0;
async function draw() {
  if (drawing) {
    drawAgain = true;
    return;
  }
  drawing = true;
  try {
    do {
      drawAgain = false;
      await render();
      if (openedAt && !status.dataset.firstPageMs && listing.querySelector('li')) {
        status.dataset.firstPageMs = String(Math.round(performance.now() - openedAt));
      }
    } while (drawAgain);
  } finally {
    drawing = false;
  }
}
source.subscribe(() => {
  draw().catch(report);
});

/** @param {string} path */
async function openFolder(path) {
  openedAt = performance.now();
  const entries = /** @type {Array<{path: string, name: string, size: number, folder?: string}>} */ (
    await bridge.invoke('explorer_list', { path })
  );
  for (const entry of entries) {
    if (!MAIL_FILE.test(entry.name)) continue;
    const started = performance.now();
    const result = await source.addFile(entry, { maxBytes: Number.MAX_SAFE_INTEGER });
    status.dataset.openMs = String(Math.round(performance.now() - started));
    status.textContent = result.ok ? entry.name : `${entry.name}: ${result.reason}`;
    await draw();
  }
}

async function takeRequest() {
  const request = await bridge.invoke('explorer_take_request', {});
  if (!request || typeof request !== 'object' || typeof request.path !== 'string' || request.path.trim() === '') return;
  if (request.kind === 'folder') await openFolder(request.path);
}

function report(/** @type {unknown} */ error) {
  status.textContent = String(error instanceof Error ? error.message : error);
}

if (bridge) {
  bridge.listen('explorer-request', () => takeRequest().catch(report));
  takeRequest().catch(report);
}
