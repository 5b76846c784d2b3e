// @ts-check
// Every byte the worker reads comes through here: one queue of read requests
// to the page (which asks the native side), at most a few in flight, long
// reads split into chunks, small files fetched once and kept in memory.
import { ReadClosedError } from './reader-interface.js';

/** Requests in flight at once. */
export const READ_PARALLELISM = 8;
/** Longest single request; longer reads are split. */
export const READ_CHUNK = 4 * 1024 * 1024;
/** Files smaller than this are read whole, once. */
export const WHOLE_FILE_THRESHOLD = 1024 * 1024;
/** Bytes of whole files kept in memory. */
export const WHOLE_FILE_CACHE = 32 * 1024 * 1024;
/** Default time after which slots held by cancelled requests may be freed. */
export const STALE_MS = 10_000;

/**
 * @typedef {{kind: 'read', gen: number, reqId: number, path: string, start: number, end: number,
 *   whole?: boolean} | {kind: 'release', gen: number, path: string}} BrokerMessage
 */

/**
 * @typedef {{reqId: number, path: string, start: number, end: number, whole: boolean,
 *   resolve: (bytes: Uint8Array) => void, reject: (error: Error) => void,
 *   cancelledAt: number | null}} Request
 */

/**
 * @param {{post: (message: BrokerMessage) => void, gen?: number, staleMs?: number,
 *   now?: () => number}} options
 */
export function createReadBroker(options) {
  const { post } = options;
  const now = options.now ?? Date.now;
  let gen = options.gen ?? 0;
  let staleMs = options.staleMs ?? STALE_MS;
  let nextReqId = 1;
  /** @type {Request[]} */
  let waiting = [];
  /** @type {Map<number, Request>} */
  let inFlight = new Map();
  /** @type {Map<string, Uint8Array>} least recently used first */
  const wholeFiles = new Map();
  let wholeBytes = 0;
  /** @type {Map<string, Promise<Uint8Array>>} */
  const wholeLoads = new Map();
  /** @type {Map<string, number>} */
  const openers = new Map();
  /** @type {ReturnType<typeof setTimeout> | null} */
  let staleTimer = null;

  function pump() {
    freeStaleSlots();
    while (inFlight.size < READ_PARALLELISM && waiting.length > 0) {
      const request = /** @type {Request} */ (waiting.shift());
      inFlight.set(request.reqId, request);
      /** @type {BrokerMessage} */
      const message = { kind: 'read', gen, reqId: request.reqId, path: request.path, start: request.start, end: request.end };
      if (request.whole) message.whole = true;
      post(message);
    }
  }

  // Cancelled requests keep their slot until their answer comes, so a page
  // that never answers could block every later read. Only when all slots are
  // held that way, for longer than the stale time, and reads wait, are they freed.
  function freeStaleSlots() {
    if (waiting.length === 0 || inFlight.size < READ_PARALLELISM) return;
    const times = [...inFlight.values()].map((r) => r.cancelledAt);
    if (times.some((t) => t === null)) return;
    const newest = Math.max(.../** @type {number[]} */ (times));
    const left = newest + staleMs - now();
    if (left < 0) {
      inFlight.clear();
      return;
    }
    if (staleTimer === null) {
      staleTimer = setTimeout(() => {
        staleTimer = null;
        pump();
      }, left + 1);
    }
  }

  /**
   * @param {string} path
   * @param {number} start
   * @param {number} end
   * @param {boolean} whole
   * @returns {Promise<Uint8Array>}
   */
  function request(path, start, end, whole) {
    return new Promise((resolve, reject) => {
      waiting.push({ reqId: nextReqId++, path, start, end, whole, resolve, reject, cancelledAt: null });
      pump();
    });
  }

  /**
   * A read of any length. One chunk's worth comes back as it arrived (a
   * view of the buffer the page transferred, nothing copied); a longer read
   * is split into chunks asked for together and joined, and a short chunk
   * ends the result there (the file shrank).
   * @param {string} path
   * @param {number} start
   * @param {number} end
   */
  async function readRange(path, start, end) {
    if (end - start <= READ_CHUNK) return request(path, start, end, false);
    const parts = [];
    for (let at = start; at < end; at += READ_CHUNK) parts.push(request(path, at, Math.min(at + READ_CHUNK, end), false));
    const chunks = await Promise.all(parts);
    const out = new Uint8Array(end - start);
    let length = 0;
    for (const [index, chunk] of chunks.entries()) {
      out.set(chunk, length);
      length += chunk.length;
      const expected = Math.min(READ_CHUNK, end - start - index * READ_CHUNK);
      if (chunk.length < expected) break;
    }
    return out.subarray(0, length);
  }

  /** @param {string} path @param {Uint8Array} bytes */
  function keepWhole(path, bytes) {
    wholeFiles.set(path, bytes);
    wholeBytes += bytes.length;
    for (const [other, kept] of wholeFiles) {
      if (wholeBytes <= WHOLE_FILE_CACHE) break;
      if (other === path) continue;
      wholeFiles.delete(other);
      wholeBytes -= kept.length;
    }
  }

  /** @param {string} path @param {number} size */
  async function wholeFile(path, size) {
    const kept = wholeFiles.get(path);
    if (kept) {
      wholeFiles.delete(path);
      wholeFiles.set(path, kept);
      return kept;
    }
    let loading = wholeLoads.get(path);
    if (!loading) {
      loading = request(path, 0, size, true);
      wholeLoads.set(path, loading);
      loading.then(
        (bytes) => {
          if (wholeLoads.get(path) === loading && openers.has(path)) keepWhole(path, bytes);
          if (wholeLoads.get(path) === loading) wholeLoads.delete(path);
        },
        () => {
          if (wholeLoads.get(path) === loading) wholeLoads.delete(path);
        },
      );
    }
    return loading;
  }

  /** @param {(request: Request) => boolean} which */
  function cancel(which) {
    const error = new ReadClosedError();
    const stillWaiting = [];
    for (const request of waiting) {
      if (which(request)) request.reject(error);
      else stillWaiting.push(request);
    }
    waiting = stillWaiting;
    for (const request of inFlight.values()) {
      if (request.cancelledAt === null && which(request)) {
        request.cancelledAt = now();
        request.reject(error);
      }
    }
    pump();
  }

  /** @param {string} path */
  function forget(path) {
    const kept = wholeFiles.get(path);
    if (kept) wholeBytes -= kept.length;
    wholeFiles.delete(path);
    wholeLoads.delete(path);
    cancel((request) => request.path === path);
  }

  /** @param {number} reqId */
  function settle(reqId) {
    const request = inFlight.get(reqId);
    if (!request) return null;
    inFlight.delete(reqId);
    queueMicrotask(pump);
    return request.cancelledAt === null ? request : null;
  }

  return {
    get gen() {
      return gen;
    },
    /**
     * Opens a file for reading; each open counts, and the page hears
     * "release" when the last one closes.
     * @param {{path: string, name: string, size: number}} file
     */
    open(file) {
      const { path, name, size } = file;
      openers.set(path, (openers.get(path) ?? 0) + 1);
      let closed = false;
      return {
        name,
        size,
        path,
        /** @param {number} start @param {number} end */
        async read(start, end) {
          if (closed) throw new ReadClosedError();
          const from = Math.max(0, Math.min(start, size));
          const to = Math.max(from, Math.min(end, size));
          if (to === from) return new Uint8Array(0);
          if (size < WHOLE_FILE_THRESHOLD) {
            const bytes = await wholeFile(path, size);
            return bytes.slice(Math.min(from, bytes.length), Math.min(to, bytes.length));
          }
          return readRange(path, from, to);
        },
        close() {
          if (closed) return;
          closed = true;
          const count = (openers.get(path) ?? 1) - 1;
          if (count > 0) {
            openers.set(path, count);
            return;
          }
          openers.delete(path);
          forget(path);
          post({ kind: 'release', gen, path });
        },
      };
    },
    /** @param {number} reqId @param {ArrayBuffer | Uint8Array} data */
    answer(reqId, data) {
      const request = settle(reqId);
      if (!request) return;
      const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
      request.resolve(bytes.subarray(0, request.end - request.start));
    },
    /** @param {number} reqId @param {string} message */
    fail(reqId, message) {
      const request = settle(reqId);
      if (request) request.reject(new Error(String(message)));
    },
    /**
     * Starts a new generation: every read of the old one fails as closed,
     * every file is let go, and slots are free again (late answers carry the
     * old generation and are dropped before they get here).
     * @param {number} nextGen
     * @param {number} [nextStaleMs]
     */
    reset(nextGen, nextStaleMs) {
      const error = new ReadClosedError();
      for (const request of [...waiting, ...inFlight.values()]) if (request.cancelledAt === null) request.reject(error);
      waiting = [];
      inFlight = new Map();
      wholeFiles.clear();
      wholeLoads.clear();
      wholeBytes = 0;
      openers.clear();
      if (staleTimer !== null) clearTimeout(staleTimer);
      staleTimer = null;
      gen = nextGen;
      if (nextStaleMs !== undefined) staleMs = nextStaleMs;
    },
    /** For tests and the status: requests in flight and waiting, bytes cached. */
    stats() {
      return { inFlight: inFlight.size, waiting: waiting.length, cachedBytes: wholeBytes, cachedFiles: wholeFiles.size };
    },
  };
}
