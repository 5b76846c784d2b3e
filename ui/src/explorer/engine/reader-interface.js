// @ts-check
// The one interface through which the parse worker reads a mail file, what
// ever its format. A reader is opened over a byte source, walks the file once
// (scan), reporting folders and message records as it finds them, and later
// loads one message or its source by the reference it gave in its record.
// The worker's store keeps the records and pages through them; the readers
// keep nothing but what `load` and `raw` need.
//
// MBOX, EML and MSG readers live in ../formats; the Outlook readers (PST, OST,
// OLM) plug in through the same `open` signature.

/** @typedef {'eml' | 'mbox' | 'msg' | 'pst' | 'ost' | 'olm'} MailFormat */

/**
 * Why a file is not opened. "closed" means the opening was overtaken by a
 * clear or by closing its folder.
 * @typedef {'too-large' | 'unsupported' | 'read' | 'outlook-ansi' | 'outlook-encrypted' | 'closed'} RefusalReason
 */

/** @typedef {{path: string, name: string, size: number, folder?: string}} FileDescriptor */

/** @typedef {{name: string, address: string}} Person */

/**
 * One entry of the folder list the page shows.
 * @typedef {{id: string, name: string, format: MailFormat, count: number, ready: boolean,
 *   fileId?: string, skipped?: number, depth?: number}} FolderInfo
 */

/**
 * One row of the message list. `to` is the first recipient, then " +N" when
 * there are N more; `date` is milliseconds since 1970 UTC, 0 when unknown.
 * @typedef {{id: number, folderId: string, from: string, fromAddress: string, to: string,
 *   subject: string, date: number, size: number, maybeAttachments: boolean}} MessageHeader
 */

/**
 * @typedef {{name: string, mimeType: string, size: number, contentId?: string, inline: boolean,
 *   data: Uint8Array}} LoadedAttachment
 */

/**
 * A message ready for the reading pane.
 * @typedef {{header: MessageHeader, fromList: Person[], toList: Person[], ccList: Person[],
 *   bodyNote?: 'rtf' | 'preview', html?: string, text?: string,
 *   attachments: LoadedAttachment[]}} LoadedMessage
 */

/**
 * A message's stored bytes, or a MIME message assembled from its fields
 * (generated), cut at the asked maximum (truncated).
 * @typedef {{bytes: Uint8Array, truncated: boolean, generated: boolean}} RawSource
 */

/**
 * @typedef {{indexProgress: number, textProgress: number, headersOnly: boolean,
 *   error?: string}} Status
 */

/**
 * A file the worker can read. `read` resolves with the bytes [start, end),
 * shorter only when the file ends (or shrank) before `end`; it rejects with a
 * ReadClosedError once the file was closed.
 * @typedef {{name: string, size: number,
 *   read: (start: number, end: number) => Promise<Uint8Array>}} ByteSource
 */

/**
 * A folder inside a mail file. `key` is stable within the file; `parent` is
 * the key of the enclosing folder, null at the top; `depth` 0 at the top.
 * @typedef {{key: string, name: string, parent: string | null, depth: number}} ReaderFolder
 */

/**
 * A message found by a scan. `folderKey` names a folder reported before it,
 * or is null for formats without folders (the worker decides where it goes).
 * `ref` is opaque to the worker and handed back to `load` and `raw`.
 * @typedef {{folderKey: string | null, subject: string, from: string, fromAddress: string,
 *   to: string, date: number, size: number, maybeAttachments: boolean, ref: unknown,
 *   text?: string}} ReaderMessage
 */

/**
 * @typedef {{folder: (folder: ReaderFolder) => void, message: (message: ReaderMessage) => void,
 *   skipped: (count: number) => void, progress: (fraction: number) => void}} ScanCallbacks
 */

/**
 * `cancelled` is asked between steps; once it says true the scan ends at once.
 * `wantText` asks for the message text for full-text search with each record
 * (readers that cannot give it cheaply leave it out; the worker then loads the
 * message later).
 * @typedef {{cancelled: () => boolean, wantText: boolean}} ScanOptions
 */

/**
 * @typedef {{
 *   scan: (callbacks: ScanCallbacks, options: ScanOptions) => Promise<void>,
 *   load: (ref: unknown, header: MessageHeader) => Promise<LoadedMessage>,
 *   raw: (ref: unknown, header: MessageHeader, maxBytes: number) => Promise<RawSource>,
 *   dispose: () => void,
 * }} MailReader
 */

/**
 * Opens a reader over a file. `progress` takes 0..1 while opening takes long.
 * Rejects with a ReaderRefusal when the file is one the program does not read
 * (an older or encrypted Outlook file), with any other error when it is damaged.
 * @typedef {(file: ByteSource, progress: (fraction: number) => void) => Promise<MailReader>} OpenReader
 */

/** Every reason a file can be refused with. */
export const REFUSAL_REASONS = Object.freeze(['too-large', 'unsupported', 'read', 'outlook-ansi', 'outlook-encrypted', 'closed']);

/** A file the program knows but does not read; `reason` is what `addFile` answers. */
export class ReaderRefusal extends Error {
  /**
   * @param {RefusalReason} reason
   * @param {string} [message]
   */
  constructor(reason, message) {
    super(message ?? reason);
    this.name = 'ReaderRefusal';
    /** @type {RefusalReason} */
    this.reason = reason;
  }
}

/** A read or load cut short because its file was closed; not a read error. */
export class ReadClosedError extends Error {
  constructor(message = 'closed') {
    super(message);
    this.name = 'ReadClosedError';
  }
}

/** Text of the error a windowed read gives when the file got shorter under it. */
export const FILE_CHANGED_TEXT = 'The file changed while it was being read';

const READER_METHODS = /** @type {const} */ (['scan', 'load', 'raw', 'dispose']);

/**
 * Checks that a value offers the reader interface; a reader plugged in wrong
 * fails here, at opening, rather than at the first click on a message.
 * @param {unknown} value
 * @returns {MailReader}
 */
export function checkReader(value) {
  if (value === null || typeof value !== 'object') throw new TypeError('reader must be an object');
  const record = /** @type {Record<string, unknown>} */ (value);
  for (const method of READER_METHODS) {
    if (typeof record[method] !== 'function') throw new TypeError(`reader lacks ${method}()`);
  }
  return /** @type {MailReader} */ (value);
}

/**
 * Keeps a scan's findings honest before they reach the store: a message may
 * only name a folder that was reported before it, a folder only a parent
 * reported before it, depth must follow the parent, counts and progress stay
 * in range. Faulty reports are dropped or clamped, never thrown back into the
 * reader.
 * @param {ScanCallbacks} callbacks
 * @returns {ScanCallbacks}
 */
export function guardedCallbacks(callbacks) {
  /** @type {Map<string, number>} */
  const depths = new Map();
  let lastProgress = 0;
  return {
    folder(folder) {
      if (!folder || typeof folder.key !== 'string' || depths.has(folder.key)) return;
      const parentDepth = folder.parent === null ? -1 : depths.get(folder.parent);
      if (parentDepth === undefined) return;
      depths.set(folder.key, parentDepth + 1);
      callbacks.folder({
        key: folder.key,
        name: typeof folder.name === 'string' ? folder.name : '',
        parent: folder.parent,
        depth: parentDepth + 1,
      });
    },
    message(message) {
      if (!message) return;
      if (message.folderKey !== null && !depths.has(message.folderKey)) return;
      callbacks.message(message);
    },
    skipped(count) {
      if (Number.isFinite(count) && count > 0) callbacks.skipped(Math.floor(count));
    },
    progress(fraction) {
      if (!Number.isFinite(fraction)) return;
      const clamped = Math.min(1, Math.max(lastProgress, fraction));
      lastProgress = clamped;
      callbacks.progress(clamped);
    },
  };
}

/**
 * Runs a whole scan and gathers what it found: the folders in order, the
 * messages in order, the skipped count. For readers' tests and for small
 * files; the worker itself feeds the store as the scan goes.
 * @param {MailReader} reader
 * @param {{wantText?: boolean}} [options]
 */
export async function collectScan(reader, options = {}) {
  /** @type {ReaderFolder[]} */
  const folders = [];
  /** @type {ReaderMessage[]} */
  const messages = [];
  let skipped = 0;
  await reader.scan(
    guardedCallbacks({
      folder: (folder) => folders.push(folder),
      message: (message) => messages.push(message),
      skipped: (count) => (skipped += count),
      progress: () => {},
    }),
    { cancelled: () => false, wantText: options.wantText ?? false },
  );
  return { folders, messages, skipped };
}

/**
 * A byte source over bytes in memory: for tests, and for files the worker was
 * handed whole.
 * @param {string} name
 * @param {Uint8Array} bytes
 * @returns {ByteSource & {reads: Array<[number, number]>}}
 */
export function memorySource(name, bytes) {
  /** @type {Array<[number, number]>} */
  const reads = [];
  return {
    name,
    size: bytes.length,
    reads,
    async read(start, end) {
      reads.push([start, end]);
      const from = Math.max(0, Math.min(start, bytes.length));
      return bytes.slice(from, Math.max(from, Math.min(end, bytes.length)));
    },
  };
}
