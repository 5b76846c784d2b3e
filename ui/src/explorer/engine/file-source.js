// @ts-check
// The page's side of the parse worker: starts it, answers its read requests
// through the native `explorer_read` (only for files the page registered,
// only inside them, only in bounded pieces: the worker parses untrusted
// files, so this check is the boundary), and offers the views a small async
// interface over the worker's requests.
import { READ_CHUNK, WHOLE_FILE_THRESHOLD } from './read-broker.js';
import { ReadClosedError } from './reader-interface.js';

/** Time a read may take before it fails. */
export const PAGE_READ_TIMEOUT_MS = 150_000;
/** Time `clear` waits for the worker before replacing it. */
export const CLEAR_TIMEOUT_MS = 1500;

/** @typedef {import('./reader-interface.js').FileDescriptor} FileDescriptor */
/** @typedef {import('./reader-interface.js').FolderInfo} FolderInfo */
/** @typedef {import('./reader-interface.js').Status} Status */

/**
 * @typedef {{postMessage: (message: unknown, transfer?: Transferable[]) => void,
 *   terminate: () => void, onmessage: ((event: {data: any}) => void) | null,
 *   onerror: ((event: {message?: string}) => void) | null}} WorkerLike
 */

/**
 * Checks a descriptor handed to `addFile`; throws with the exact complaint.
 * @param {unknown} value
 * @returns {FileDescriptor}
 */
export function checkDescriptor(value) {
  const desc = /** @type {Record<string, unknown>} */ (value ?? {});
  if (typeof desc.name !== 'string') throw new TypeError('invalid FileDescriptor: name must be a string');
  if (typeof desc.size !== 'number' || !Number.isFinite(desc.size) || desc.size < 0) {
    throw new TypeError('invalid FileDescriptor: size must be a finite number of bytes, 0 or more');
  }
  if (desc.folder !== undefined && typeof desc.folder !== 'string') {
    throw new TypeError('invalid FileDescriptor: folder must be a string when it is given');
  }
  if (typeof desc.path !== 'string') throw new TypeError('invalid FileDescriptor: path must be a string');
  return /** @type {FileDescriptor} */ (desc);
}

/**
 * Why a read request of the worker is refused, or null when it may go to
 * the native side.
 * @param {{path: unknown, start: unknown, end: unknown, whole?: unknown}} request
 * @param {Map<string, number>} registered readable paths and their sizes
 */
export function readRefusal(request, registered) {
  const size = typeof request.path === 'string' ? registered.get(request.path) : undefined;
  if (size === undefined) return 'unknown path';
  const { start, end } = request;
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end)) return 'range outside the file';
  const from = /** @type {number} */ (start);
  const to = /** @type {number} */ (end);
  if (from < 0 || from >= to || to > size) return 'range outside the file';
  if (request.whole && !(from === 0 && to === size && size <= WHOLE_FILE_THRESHOLD)) return 'not a whole small file';
  if (to - from > READ_CHUNK) return 'range too long';
  return null;
}

/**
 * @param {{
 *   invoke: (name: string, args: Record<string, unknown>) => Promise<unknown>,
 *   createWorker: () => WorkerLike,
 *   staleMs?: number,
 *   readTimeoutMs?: number,
 *   clearTimeoutMs?: number,
 * }} options
 */
export function createFileSource(options) {
  const { invoke } = options;
  const readTimeout = options.readTimeoutMs ?? PAGE_READ_TIMEOUT_MS;
  /** @type {Map<string, number>} */
  let registered = new Map();
  let gen = 0;
  let nextReqId = 1;
  /** @type {Map<number, {resolve: (value: any) => void, reject: (error: Error) => void, op: string}>} */
  let pending = new Map();
  /** @type {WorkerLike} */
  let worker;
  /** @type {string | null} */
  let singlesName = null;
  /** @type {Status} */
  let lastStatus = { indexProgress: 1, textProgress: 1, headersOnly: false };
  /** @type {FolderInfo[]} */
  let lastFolders = [];
  /** @type {Set<() => void>} */
  const listeners = new Set();
  let disposed = false;

  const emit = () => {
    for (const listener of [...listeners]) listener();
  };

  /**
   * @param {string} op
   * @param {Record<string, unknown>} [fields]
   * @param {Transferable[]} [transfer]
   */
  function call(op, fields = {}, transfer = []) {
    return new Promise((resolve, reject) => {
      if (disposed) {
        reject(new ReadClosedError());
        return;
      }
      const reqId = nextReqId++;
      pending.set(reqId, { resolve, reject, op });
      worker.postMessage({ op, reqId, ...fields }, transfer);
    });
  }

  /** @param {any} message @param {number} forGen */
  async function serveRead(message, forGen) {
    const refusal = readRefusal(message, registered);
    const answerError = (/** @type {string} */ text) => {
      if (forGen === gen) worker.postMessage({ op: 'readError', gen: forGen, reqId: message.reqId, message: text });
    };
    if (refusal) {
      answerError(`read refused: ${refusal}`);
      return;
    }
    const length = message.end - message.start;
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    let timer;
    try {
      const answer = await Promise.race([
        invoke('explorer_read', { path: message.path, offset: message.start, len: message.whole ? WHOLE_FILE_THRESHOLD : length }),
        new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error('timeout')), readTimeout);
        }),
      ]);
      if (!(answer instanceof ArrayBuffer)) throw new Error('read answer is not bytes');
      const data = answer.byteLength > length ? answer.slice(0, length) : answer;
      if (forGen === gen) worker.postMessage({ op: 'readResult', gen: forGen, reqId: message.reqId, data }, [data]);
    } catch (error) {
      answerError(error instanceof Error ? error.message : String(error));
    } finally {
      clearTimeout(timer);
    }
  }

  function start() {
    gen++;
    const myGen = gen;
    worker = options.createWorker();
    worker.onmessage = (event) => {
      if (myGen !== gen) return;
      const message = event.data;
      if (!message || typeof message !== 'object') return;
      if (message.kind === 'res' || message.kind === 'err') {
        const waiting = pending.get(message.reqId);
        if (!waiting) return;
        pending.delete(message.reqId);
        if (message.kind === 'res') waiting.resolve(message.result);
        // A read cut short by closing its file is no read error; it keeps its name.
        else waiting.reject(message.name === 'ReadClosedError' ? new ReadClosedError(message.message) : new Error(message.message));
      } else if (message.kind === 'read') {
        if (message.gen === myGen) serveRead(message, myGen);
      } else if (message.kind === 'release') {
        if (message.gen === myGen) registered.delete(message.path);
      } else if (message.kind === 'change') {
        lastFolders = message.folders;
        lastStatus = message.status;
        emit();
      }
    };
    worker.onerror = (event) => {
      if (myGen !== gen) return;
      lastStatus = { ...lastStatus, error: event?.message || 'worker error' };
      emit();
    };
    call('init', { gen: myGen, ...(options.staleMs !== undefined ? { staleMs: options.staleMs } : {}) }).catch(() => {});
    if (singlesName !== null) call('singlesName', { name: singlesName }).catch(() => {});
  }

  /** Replaces the worker; calls that were waiting end as closed. */
  function restart() {
    worker.terminate();
    const cut = pending;
    pending = new Map();
    registered = new Map();
    lastFolders = [];
    lastStatus = { indexProgress: 1, textProgress: 1, headersOnly: false };
    for (const waiting of cut.values()) {
      if (waiting.op === 'addDescriptor' || waiting.op === 'addFile') waiting.resolve({ ok: false, reason: 'closed' });
      else waiting.reject(new ReadClosedError());
    }
    if (!disposed) start();
    emit();
  }

  start();

  return {
    /**
     * @param {unknown} descriptor
     * @param {{maxBytes?: number, folder?: string}} [opts]
     */
    async addFile(descriptor, opts = {}) {
      const desc = checkDescriptor(descriptor);
      registered.set(desc.path, desc.size);
      const folder = opts.folder ?? desc.folder;
      return call('addDescriptor', {
        desc: { path: desc.path, name: desc.name, size: desc.size, ...(folder !== undefined ? { folder } : {}) },
        ...(opts.maxBytes !== undefined ? { maxBytes: opts.maxBytes } : {}),
      });
    },
    /** @param {string} name */
    setSinglesName(name) {
      singlesName = name;
      return call('singlesName', { name });
    },
    /** @returns {Promise<FolderInfo[]>} */
    listFolders: () => /** @type {Promise<FolderInfo[]>} */ (call('folders')),
    /** @param {{folderId: string, sort?: string, locale?: string, query?: string, offset?: number, limit?: number}} q */
    listMessages: (q) =>
      /** @type {Promise<{total: number, items: import('./reader-interface.js').MessageHeader[]}>} */ (call('list', { q })),
    /** @param {{folderId: string, sort?: string, locale?: string, query?: string}} q */
    listIds: (q) => /** @type {Promise<number[]>} */ (call('ids', { q })),
    /** @param {number} id */
    loadMessage: (id) => /** @type {Promise<import('./reader-interface.js').LoadedMessage>} */ (call('load', { id })),
    /** @param {number} id @param {number} maxBytes */
    loadRaw: (id, maxBytes) => /** @type {Promise<import('./reader-interface.js').RawSource>} */ (call('raw', { id, maxBytes })),
    /** @param {string} folderId */
    closeFolder: (folderId) => /** @type {Promise<number[]>} */ (call('closeFolder', { folderId })),
    /** Closes everything; a worker that does not answer in time is replaced. */
    async clear() {
      const waitMs = options.clearTimeoutMs ?? CLEAR_TIMEOUT_MS;
      /** @type {ReturnType<typeof setTimeout> | undefined} */
      let timer;
      const answered = await Promise.race([
        call('clear').then(
          () => true,
          () => true,
        ),
        new Promise((resolve) => {
          timer = setTimeout(() => resolve(false), waitMs);
        }),
      ]);
      clearTimeout(timer);
      if (!answered) restart();
    },
    /** @param {() => void} callback */
    subscribe(callback) {
      listeners.add(callback);
      return () => listeners.delete(callback);
    },
    status: () => lastStatus,
    currentFolders: () => lastFolders,
    /** Terminates the worker; the source is unusable afterwards. */
    dispose() {
      disposed = true;
      restart();
      listeners.clear();
    },
  };
}
