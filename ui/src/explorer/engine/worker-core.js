// @ts-check
// The parse worker's core: it answers the page's requests, opens files
// through their readers, keeps the folders and records, indexes them and
// serves the list, the messages and their sources. It knows the outside only
// through `post`, so node tests drive it with a fake page.
import { createReadBroker } from './read-broker.js';
import { DETECT_BYTES, outlookHeaderRefusal, detectFormat } from './detect.js';
import { ReadClosedError, ReaderRefusal, checkReader, guardedCallbacks } from './reader-interface.js';
import { createStore } from './store.js';
import { createSearchIndexes } from './search.js';
import { indexText } from './mime-message.js';
import { workSlices } from './task-yield.js';

/** @typedef {import('./reader-interface.js').MailFormat} MailFormat */
/** @typedef {import('./reader-interface.js').OpenReader} OpenReader */
/** @typedef {import('./reader-interface.js').ByteSource} ByteSource */
/** @typedef {import('./reader-interface.js').Status} Status */
/** @typedef {import('./store.js').Folder} Folder */
/** @typedef {import('./store.js').FileEntry} FileEntry */

/** Largest file opened when the host sets no limit. */
export const DEFAULT_MAX_BYTES = 1_000_000_000;
/** Opened bytes beyond which no message text is indexed. */
export const FULL_TEXT_BUDGET = 300 * 1024 * 1024;
/** Least time between two change notices. */
export const CHANGE_THROTTLE_MS = 100;
/** Least time between two progress notices of one scan. */
const SCAN_NOTICE_MS = 200;
/** How long a search's answer stays while its folder is still being read. */
const PARTIAL_SEARCH_MS = 1000;
/** Least time between two progress notices of the text indexer. */
const TEXT_NOTICE_MS = 300;

/**
 * @typedef {{kind: 'res', reqId: number, result: unknown} | {kind: 'err', reqId: number, message: string, name?: string} |
 *   {kind: 'change', folders: import('./reader-interface.js').FolderInfo[], status: Status} |
 *   import('./read-broker.js').BrokerMessage} WorkerMessage
 */

/**
 * @typedef {{
 *   post: (message: WorkerMessage, transfer?: ArrayBuffer[]) => void,
 *   openers: Partial<Record<MailFormat, OpenReader>>,
 *   isOlmZip?: (file: ByteSource) => Promise<boolean>,
 *   now?: () => number,
 * }} WorkerOptions
 */

/** @param {string} label */
export function cleanLabel(label) {
  return label
    .trim()
    .replace(/\\/g, '/')
    .replace(/\/+/g, '/')
    .replace(/^\/|\/$/g, '');
}

/**
 * A byte source over a browser file object (a file dropped on the page).
 * @param {{name: string, size: number, slice: (start: number, end: number) => {arrayBuffer: () => Promise<ArrayBuffer>}}} file
 * @returns {ByteSource & {close: () => void}}
 */
export function blobSource(file) {
  return {
    name: file.name,
    size: file.size,
    async read(start, end) {
      return new Uint8Array(await file.slice(start, Math.min(end, file.size)).arrayBuffer());
    },
    close() {},
  };
}

/** @param {unknown} error */
function errorText(error) {
  return error instanceof Error ? error.message : String(error);
}

/** Buffers of byte arrays, each whole and each once, for a transfer list. @param {Uint8Array[]} arrays */
function transferable(arrays) {
  /** @type {ArrayBuffer[]} */
  const buffers = [];
  const own = arrays.map((bytes) => {
    const whole =
      bytes.byteOffset === 0 &&
      bytes.byteLength === bytes.buffer.byteLength &&
      !buffers.includes(/** @type {ArrayBuffer} */ (bytes.buffer));
    const copy = whole ? bytes : bytes.slice();
    buffers.push(/** @type {ArrayBuffer} */ (copy.buffer));
    return copy;
  });
  return { own, buffers };
}

/** @param {WorkerOptions} options */
export function createWorkerCore(options) {
  const { post, openers } = options;
  const now = options.now ?? Date.now;
  const broker = createReadBroker({ post, gen: 0, now });
  const store = createStore();
  const indexes = createSearchIndexes();
  let singlesName = 'Single messages';
  /** @type {Status} */
  let status = { indexProgress: 1, textProgress: 1, headersOnly: false };
  /** Files being scanned, with their progress. @type {Map<FileEntry, number>} */
  const scanning = new Map();
  /** Messages waiting for the text indexer, from `textAt` on. @type {number[]} */
  let textQueue = [];
  let textAt = 0;
  let textQueued = 0;
  let textDone = 0;
  let textRunning = false;
  /** Messages waiting for the text indexer, by their file's home folder. @type {Map<string, number>} */
  const textWaiting = new Map();
  /** Counts additions to the text index (a search may find more after one). */
  let textVersion = 0;
  let epoch = 0;

  // Change notices: at once when the last one is old enough, else once the
  // throttle time has passed.
  let lastChange = -Infinity;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let changeTimer = null;
  function sendChange() {
    changeTimer = null;
    lastChange = now();
    post({ kind: 'change', folders: store.folderInfos(), status: { ...status } });
  }
  function notify() {
    if (changeTimer !== null) return;
    const wait = lastChange + CHANGE_THROTTLE_MS - now();
    if (wait <= 0) sendChange();
    else changeTimer = setTimeout(sendChange, wait);
  }

  function updateIndexProgress() {
    if (scanning.size === 0) {
      status = { ...status, indexProgress: 1 };
      return;
    }
    let sum = 0;
    for (const fraction of scanning.values()) sum += fraction;
    status = { ...status, indexProgress: sum / scanning.size };
  }

  function checkBudget() {
    if (!status.headersOnly && store.openedBytes() > FULL_TEXT_BUDGET) {
      status = { ...status, headersOnly: true, textProgress: 1 };
      textQueue = [];
      textAt = 0;
      textWaiting.clear();
    }
  }

  /** @param {string} home @param {number[]} ids */
  function queueText(home, ids) {
    if (status.headersOnly || ids.length === 0) return;
    for (const id of ids) textQueue.push(id);
    textWaiting.set(home, (textWaiting.get(home) ?? 0) + ids.length);
    textQueued += ids.length;
    status = { ...status, textProgress: textDone / textQueued };
    if (!textRunning) runTextIndexer();
  }

  // One message at a time: loaded, its text prepared and indexed. The page's
  // requests get their turn after every slice of work.
  async function runTextIndexer() {
    textRunning = true;
    const slices = workSlices();
    let lastNotice = now();
    while (textAt < textQueue.length && !status.headersOnly) {
      const id = textQueue[textAt++];
      const record = store.record(id);
      if (record) {
        const { home, closed, reader } = record.entry;
        if (!closed && reader) {
          try {
            const loaded = await reader.load(record.ref, record.header);
            if (store.record(id)) {
              indexes.addText(home, id, indexText(loaded));
              textVersion++;
            }
          } catch {
            // A message that cannot be read is simply not searchable by its text.
          }
        }
        // A home closed meanwhile is no longer counted.
        const left = textWaiting.get(home);
        if (left !== undefined && left > 1) textWaiting.set(home, left - 1);
        else textWaiting.delete(home);
      }
      textDone++;
      if (now() - lastNotice >= TEXT_NOTICE_MS) {
        status = { ...status, textProgress: textQueued ? Math.min(1, textDone / textQueued) : 1 };
        notify();
        lastNotice = now();
      }
      if (slices.due()) await slices.pause();
    }
    textRunning = false;
    if (textAt >= textQueue.length) {
      textQueue = [];
      textAt = 0;
      textQueued = 0;
      textDone = 0;
      status = { ...status, textProgress: 1 };
      notify();
    }
  }

  /**
   * The folder a single message goes to: its label's, or the shared one.
   * @param {string | undefined} label
   * @param {MailFormat} format
   */
  function folderForSingle(label, format) {
    const clean = format === 'eml' && label ? cleanLabel(label) : '';
    for (const folder of store.folders.values()) {
      if (folder.label === clean) return folder;
    }
    return store.addFolder({ name: clean || singlesName, format, ready: true, label: clean });
  }

  /**
   * Opens a file through its reader and fills the store.
   * @param {ByteSource & {close: () => void}} source
   * @param {{folder?: string, maxBytes?: number, isOlmZip?: (file: ByteSource) => Promise<boolean>}} options
   */
  async function addFile(source, options) {
    const maxBytes = options.maxBytes ?? DEFAULT_MAX_BYTES;
    if (!(source.size <= maxBytes)) {
      source.close();
      return { ok: false, reason: 'too-large' };
    }
    const myEpoch = epoch;
    /** @type {FileEntry | null} */
    let entry = null;
    try {
      const head = await source.read(0, Math.min(source.size, DETECT_BYTES));
      const isOlmZip = options.isOlmZip;
      const detected = await detectFormat(head, source, isOlmZip ? () => isOlmZip(source) : undefined);
      if ('refusal' in detected) {
        source.close();
        return { ok: false, reason: detected.refusal };
      }
      const { format } = detected;
      if (format === 'pst' || format === 'ost') {
        const refusal = outlookHeaderRefusal(head);
        if (refusal) {
          source.close();
          return { ok: false, reason: refusal };
        }
      }
      const open = openers[format];
      if (!open) {
        source.close();
        return { ok: false, reason: 'unsupported' };
      }
      if (epoch !== myEpoch) throw new ReadClosedError();
      const single = format === 'eml' || format === 'msg';
      const home = single
        ? folderForSingle(options.folder, format)
        : store.addFolder({ name: source.name, format, ...(format === 'mbox' ? {} : { fileId: 'self' }) });
      const newEntry = /** @type {FileEntry} */ ({
        format,
        size: source.size,
        home: home.id,
        closed: false,
        reader: null,
        close: () => {},
      });
      entry = newEntry;
      newEntry.close = () => {
        newEntry.reader?.dispose();
        source.close();
      };
      store.entries.add(newEntry);
      checkBudget();
      notify();
      scanning.set(newEntry, 0);
      const reader = checkReader(await open(source, (fraction) => setScanProgress(newEntry, fraction * 0.1)));
      newEntry.reader = reader;
      if (newEntry.closed) throw new ReadClosedError();
      const result = await scanInto(newEntry, reader, home, single);
      return { ok: true, format, folderId: result };
    } catch (error) {
      const closed = entry?.closed || epoch !== myEpoch || (error instanceof Error && error.name === 'ReadClosedError');
      if (entry) {
        scanning.delete(entry);
        updateIndexProgress();
      }
      if (closed) return { ok: false, reason: 'closed' };
      const partial = entry ? store.folders.get(entry.home) : undefined;
      if (error instanceof ReaderRefusal) {
        if (entry) dropFailed(entry);
        else source.close();
        return { ok: false, reason: error.reason };
      }
      status = { ...status, error: errorText(error) };
      if (entry && partial && partial.ids.length > 0 && partial.fileId === partial.id) {
        // Keep what was found before the failure.
        finishFolders(entry);
        notify();
        return { ok: true, format: entry.format, folderId: partial.id };
      }
      if (entry) dropFailed(entry);
      else source.close();
      notify();
      return { ok: false, reason: 'read' };
    }
  }

  // While a file is read, the page hears of it at most every 200 ms (each
  // notice makes it ask for the list again), and at once of a folder's first
  // message.
  let lastScanNotice = -Infinity;
  /** @param {boolean} first */
  function scanNotice(first) {
    if (first || now() - lastScanNotice >= SCAN_NOTICE_MS) {
      lastScanNotice = now();
      notify();
    }
  }

  /** @param {FileEntry} entry @param {number} fraction */
  function setScanProgress(entry, fraction) {
    if (!scanning.has(entry)) return;
    scanning.set(entry, fraction);
    updateIndexProgress();
    scanNotice(false);
  }

  /** A file whose opening failed leaves no trace; its own empty folder goes. @param {FileEntry} entry */
  function dropFailed(entry) {
    store.entries.delete(entry);
    entry.closed = true;
    entry.close();
    const home = store.folders.get(entry.home);
    const shared = home && home.label !== undefined;
    if (home && (!shared || home.ids.length === 0)) {
      const ids = new Set([home.id]);
      if (home.fileId === home.id) for (const f of store.folders.values()) if (f.fileId === home.id) ids.add(f.id);
      store.removeFolders(ids);
      indexes.dropPart(home.id);
    }
  }

  /** @param {FileEntry} entry */
  function finishFolders(entry) {
    scanning.delete(entry);
    updateIndexProgress();
    const home = store.folders.get(entry.home);
    if (!home) return;
    for (const folder of store.folders.values()) {
      if (folder === home || (home.fileId !== undefined && folder.fileId === home.id)) store.markReady(folder);
    }
  }

  /**
   * @param {FileEntry} entry
   * @param {import('./reader-interface.js').MailReader} reader
   * @param {Folder} home
   * @param {boolean} single
   */
  async function scanInto(entry, reader, home, single) {
    const outlook = home.fileId === home.id;
    /** @type {Map<string, {name: string, parent: string | null, depth: number}>} */
    const known = new Map();
    /** @type {Map<string, Folder>} */
    const made = new Map();
    /** @param {string} key @returns {Folder} */
    const folderOf = (key) => {
      const existing = made.get(key);
      if (existing) return existing;
      const found = /** @type {{name: string, parent: string | null, depth: number}} */ (known.get(key));
      if (found.parent !== null) folderOf(found.parent);
      const folder = store.addFolder({ name: found.name, format: home.format, fileId: home.id, depth: found.depth });
      made.set(key, folder);
      return folder;
    };
    const wantText = outlook && !status.headersOnly && store.openedBytes() <= FULL_TEXT_BUDGET;
    /** @type {number[]} */
    const added = [];
    let found = 0;
    await reader.scan(
      guardedCallbacks({
        folder: (folder) => known.set(folder.key, folder),
        message: (message) => {
          if (entry.closed) return;
          const into = outlook && message.folderKey !== null ? [folderOf(message.folderKey), home] : [home];
          const { ref, text } = message;
          const fields = {
            from: String(message.from ?? ''),
            fromAddress: String(message.fromAddress ?? ''),
            to: String(message.to ?? ''),
            subject: String(message.subject ?? ''),
            date: Number.isFinite(message.date) && message.date > 0 ? message.date : 0,
            size: Number.isFinite(message.size) && message.size > 0 ? message.size : 0,
            maybeAttachments: Boolean(message.maybeAttachments),
          };
          const id = store.addRecord(fields, entry, ref, into);
          found++;
          indexes.addHeader(home.id, id, fields);
          if (typeof text === 'string' && wantText) indexes.addText(home.id, id, text.slice(0, 20_000));
          else added.push(id);
          if (!single) scanNotice(into[0].ids.length === 1);
        },
        skipped: (count) => {
          home.skipped = (home.skipped ?? 0) + count;
        },
        progress: (fraction) => setScanProgress(entry, 0.1 + fraction * 0.9),
      }),
      { cancelled: () => entry.closed, wantText },
    );
    if (entry.closed) throw new ReadClosedError();
    if (single && found === 0) throw new Error('no message in this file');
    finishFolders(entry);
    if (!outlook) queueText(home.id, added);
    notify();
    return home.id;
  }

  // The last search's answer: the page asks for it page by page. While the
  // folder is still being read, the answer stays for a while though
  // messages come in (it says more may follow), so that a search typed
  // during a long scan costs the scan little.
  let lastSearch = { key: '', state: '', at: -Infinity, ids: /** @type {number[]} */ ([]) };

  /**
   * The ids of a list query, in list order; `partial` while a search cannot
   * yet see every message of the folder (it is still being read, or its
   * text still being indexed).
   * @param {{folderId: string, sort?: string, locale?: string, query?: string}} q
   * @returns {{ids: {length: number, slice: (start: number, end: number) => number[]}, partial: boolean}}
   */
  function view(q) {
    const folder = store.folders.get(q.folderId);
    if (!folder) return { ids: [], partial: false };
    const sort = q.sort ?? 'date-desc';
    const locale = q.locale ?? 'en';
    const ordered = store.orderedIds(folder, sort, locale);
    const query = (q.query ?? '').trim();
    if (query === '') return { ids: ordered, partial: false };
    const partial = !folder.ready || textWaiting.has(folder.fileId ?? folder.id);
    const key = [folder.id, sort, locale, query].join('\u0000');
    const state = `${store.version}:${textVersion}`;
    const fresh = lastSearch.key === key && (lastSearch.state === state || (!folder.ready && now() - lastSearch.at < PARTIAL_SEARCH_MS));
    if (!fresh) {
      const hits = indexes.search(query);
      const all = ordered.slice(0, ordered.length);
      lastSearch = { key, state, at: now(), ids: hits ? all.filter((id) => hits.has(id)) : all };
    }
    return { ids: lastSearch.ids, partial };
  }

  /** @param {number} id */
  function recordOrFail(id) {
    const record = store.record(id);
    if (!record?.entry.reader) throw new Error('message not found');
    return record;
  }

  /** @param {string} folderId */
  function closeFolder(folderId) {
    const folder = store.folders.get(folderId);
    if (!folder) return [];
    const ids = new Set([folderId]);
    if (folder.fileId !== undefined) {
      for (const f of store.folders.values()) if (f.fileId === folder.fileId) ids.add(f.id);
    }
    for (const entry of store.entries) if (ids.has(entry.home)) scanning.delete(entry);
    const removed = store.removeFolders(ids);
    for (const id of ids) {
      indexes.dropPart(id);
      textWaiting.delete(id);
    }
    // Their records are gone, so the queue forgets them.
    textQueue = textQueue.slice(textAt).filter((id) => store.fileOf(id) !== undefined);
    textAt = 0;
    updateIndexProgress();
    notify();
    return removed;
  }

  function clear() {
    epoch++;
    store.clear();
    indexes.clear();
    scanning.clear();
    textQueue = [];
    textAt = 0;
    textWaiting.clear();
    textQueued = 0;
    textDone = 0;
    broker.reset(broker.gen);
    status = { indexProgress: 1, textProgress: 1, headersOnly: false };
    notify();
  }

  /**
   * @param {any} message
   * @returns {Promise<{result: unknown, transfer?: ArrayBuffer[]}>}
   */
  async function run(message) {
    switch (message.op) {
      case 'init':
        broker.reset(Number(message.gen) || 0, message.staleMs);
        return { result: null };
      case 'singlesName':
        singlesName = String(message.name);
        for (const folder of store.folders.values()) if (folder.label === '') folder.name = singlesName;
        notify();
        return { result: null };
      case 'addDescriptor': {
        const desc = message.desc ?? {};
        const file = broker.open({ path: String(desc.path), name: String(desc.name), size: Number(desc.size) });
        return { result: await addFile(file, { folder: desc.folder, maxBytes: message.maxBytes, isOlmZip: options.isOlmZip }) };
      }
      case 'addFile':
        return {
          result: await addFile(blobSource(message.file), {
            folder: message.folder,
            maxBytes: message.maxBytes,
            isOlmZip: options.isOlmZip,
          }),
        };
      case 'folders':
        return { result: store.folderInfos() };
      case 'list': {
        const { ids, partial } = view(message.q);
        const offset = Math.max(0, Number(message.q.offset) || 0);
        const limit = Math.max(0, Number(message.q.limit ?? ids.length) || 0);
        const items = ids.slice(offset, offset + limit).map((id) => store.header(id));
        return { result: { total: ids.length, items, ...(partial ? { partial } : {}) } };
      }
      case 'ids': {
        const { ids } = view(message.q);
        return { result: ids.slice(0, ids.length) };
      }
      case 'load': {
        const record = recordOrFail(Number(message.id));
        const loaded = await /** @type {import('./reader-interface.js').MailReader} */ (record.entry.reader).load(
          record.ref,
          record.header,
        );
        const { own, buffers } = transferable(loaded.attachments.map((a) => a.data));
        return { result: { ...loaded, attachments: loaded.attachments.map((a, i) => ({ ...a, data: own[i] })) }, transfer: buffers };
      }
      case 'raw': {
        const record = recordOrFail(Number(message.id));
        const raw = await /** @type {import('./reader-interface.js').MailReader} */ (record.entry.reader).raw(
          record.ref,
          record.header,
          Math.max(0, Number(message.maxBytes) || 0),
        );
        const { own, buffers } = transferable([raw.bytes]);
        return { result: { ...raw, bytes: own[0] }, transfer: buffers };
      }
      case 'closeFolder':
        return { result: closeFolder(String(message.folderId)) };
      case 'clear':
        clear();
        return { result: null };
      default:
        throw new Error(`unknown request ${String(message.op)}`);
    }
  }

  /**
   * Handles one message from the page. Never throws: every failure becomes
   * an "err" answer.
   * @param {any} message
   */
  async function handle(message) {
    if (message === null || typeof message !== 'object') return;
    if (message.op === 'readResult' || message.op === 'readError') {
      if (message.gen !== broker.gen) return;
      if (message.op === 'readResult') broker.answer(message.reqId, message.data);
      else broker.fail(message.reqId, String(message.message));
      return;
    }
    const reqId = message.reqId;
    try {
      const { result, transfer } = await run(message);
      post({ kind: 'res', reqId, result }, transfer);
    } catch (error) {
      try {
        const closed = error instanceof Error && error.name === 'ReadClosedError';
        post({ kind: 'err', reqId, message: errorText(error), ...(closed ? { name: 'ReadClosedError' } : {}) });
      } catch {
        // The page is gone.
      }
    }
  }

  return { handle, status: () => status, store };
}
