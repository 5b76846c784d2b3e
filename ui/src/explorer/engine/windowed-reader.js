// @ts-check
// Positioned reads over a byte source, served from a few cached windows. File
// structure libraries read many small pieces, mostly in order; each window
// costs one round trip to the native side, so windows grow while the reads
// keep moving forward and shrink back when they jump.
import { FILE_CHANGED_TEXT } from './reader-interface.js';

/** Window sizes, smallest first. */
export const WINDOW_SIZES = Object.freeze([64 * 1024, 256 * 1024, 1024 * 1024]);
/** Windows kept; the least recently used goes first. */
export const WINDOWS_KEPT = 8;
/** Reads this long or longer go straight to the source. */
export const BYPASS_BYTES = 1024 * 1024;
/** A new position this far behind the last window's end still counts as following. */
const FOLLOW_BEHIND = 64 * 1024;
/** ... and this far ahead of it. */
const FOLLOW_AHEAD = 2 * 1024 * 1024;

/**
 * @typedef {{start: number, bytes: Uint8Array}} Window
 */

/**
 * @param {import('./reader-interface.js').ByteSource} source
 */
export function createWindowedReader(source) {
  /** @type {Window[]} most recently used last */
  let windows = [];
  let sizeIndex = 0;
  /** End of the window made last, -1 before the first. */
  let lastEnd = -1;

  /** @param {number} position */
  function findWindow(position) {
    const at = windows.findIndex((w) => position >= w.start && position < w.start + w.bytes.length);
    if (at < 0) return null;
    const [window] = windows.splice(at, 1);
    windows.push(window);
    return window;
  }

  /** @param {number} position */
  async function makeWindow(position) {
    const follows = lastEnd >= 0 && position >= lastEnd - FOLLOW_BEHIND && position <= lastEnd + FOLLOW_AHEAD;
    sizeIndex = follows ? Math.min(sizeIndex + 1, WINDOW_SIZES.length - 1) : 0;
    const size = WINDOW_SIZES[sizeIndex];
    const start = Math.floor(position / size) * size;
    const end = Math.min(start + size, source.size);
    const bytes = await source.read(start, end);
    if (bytes.length < end - start) throw new Error(FILE_CHANGED_TEXT);
    lastEnd = end;
    const window = { start, bytes };
    windows.push(window);
    if (windows.length > WINDOWS_KEPT) windows = windows.slice(windows.length - WINDOWS_KEPT);
    return window;
  }

  /**
   * Reads up to `length` bytes at `position`; fewer only at the end of the file.
   * @param {number} position
   * @param {number} length
   * @returns {Promise<Uint8Array>}
   */
  async function read(position, length) {
    if (!Number.isSafeInteger(position) || !Number.isSafeInteger(length) || position < 0 || length < 0) {
      throw new RangeError(`bad read at ${position} of ${length} bytes`);
    }
    const end = Math.min(position + length, source.size);
    if (end <= position) return new Uint8Array(0);
    if (end - position >= BYPASS_BYTES) {
      const bytes = await source.read(position, end);
      if (bytes.length < end - position) throw new Error(FILE_CHANGED_TEXT);
      return bytes;
    }
    const out = new Uint8Array(end - position);
    let at = position;
    while (at < end) {
      const window = findWindow(at) ?? (await makeWindow(at));
      const from = at - window.start;
      const take = Math.min(end - at, window.bytes.length - from);
      out.set(window.bytes.subarray(from, from + take), at - position);
      at += take;
    }
    return out;
  }

  return {
    size: source.size,
    name: source.name,
    read,
    /** Drops the cached windows. */
    clear() {
      windows = [];
      lastEnd = -1;
      sizeIndex = 0;
    },
  };
}
