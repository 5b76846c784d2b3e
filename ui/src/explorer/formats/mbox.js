// @ts-check
// MBOX files (the mboxrd variant): many messages in one file, each starting
// with a separator line "From sender date". The scan finds the separators
// and each message's head without reading bodies; a message's bytes are
// taken out again, unquoted, when it is shown.
import { headEnd, latin1Text, listHeaderFromBytes, parseMailDate } from '../engine/mail-header.js';
import { cutSource, loadMimeMessage } from '../engine/mime-message.js';
import { READ_CHUNK } from '../engine/read-broker.js';
import { workSlices } from '../engine/task-yield.js';
import { createWindowedReader } from '../engine/windowed-reader.js';

/** Most bytes of a message's head read for the list. */
export const MBOX_HEAD_WINDOW = 64 * 1024;
/** Bytes of a separator line examined by the separator test. */
export const SEPARATOR_BYTES = 400;
/**
 * The scan reads the file in pieces of one read each and scans them where
 * they arrived, without joining them. Each piece starts one byte before its
 * step (to see whether the step begins a line) and reaches far enough past it
 * for the separator test and the head of a message starting at its end; the
 * next step begins where this one's lines end.
 */
export const MBOX_SCAN_STEP = READ_CHUNK - 1 - MBOX_HEAD_WINDOW - SEPARATOR_BYTES;
/** Pieces asked for ahead of the one being scanned. */
const SCAN_READ_AHEAD = 6;
/** Bytes of a separator line searched for the envelope date. */
const ENVELOPE_BYTES = 300;
/** Bytes read beyond the limit when a source is cut. */
const SOURCE_SLACK = 4096;

const LF = 0x0a;
const CR = 0x0d;
const F = 0x46;

/** @param {Uint8Array} bytes @param {number} at */
function startsWithFromSpace(bytes, at) {
  return bytes[at] === F && bytes[at + 1] === 0x72 && bytes[at + 2] === 0x6f && bytes[at + 3] === 0x6d && bytes[at + 4] === 0x20;
}

/** @param {number} byte whether it is a digit */
const isDigit = (byte) => byte >= 0x30 && byte <= 0x39;
/** @param {number} byte whether it is white space in a Latin-1 text (\s of a regular expression) */
const isSpace = (byte) => byte === 0x20 || (byte >= 0x09 && byte <= 0x0d) || byte === 0xa0;

/**
 * Whether the line starting at `start` is a separator line: "From ", a run
 * without white space, then anything and a time (hh:mm) or a four-digit
 * number (/^From \S+.*(?:\d\d:\d\d|\d{4})/ over the line read as Latin-1,
 * tested on the bytes). A "From " line in a body without either does not
 * split a message.
 * @param {Uint8Array} bytes
 * @param {number} start
 * @param {number} [end] end of the bytes that may be looked at
 */
export function isSeparatorLine(bytes, start, end = bytes.length) {
  if (!startsWithFromSpace(bytes, start)) return false;
  const limit = Math.min(end, start + SEPARATOR_BYTES);
  let lineEnd = bytes.indexOf(LF, start);
  if (lineEnd < 0 || lineEnd > limit) lineEnd = limit;
  const sender = start + 5;
  if (sender >= lineEnd || isSpace(bytes[sender])) return false;
  // The sender's first byte, then anything up to a line break (CR or LF).
  let stop = sender + 1;
  while (stop < lineEnd && bytes[stop] !== CR) stop++;
  for (let at = sender + 1; at + 4 <= stop; at++) {
    if (!isDigit(bytes[at]) || !isDigit(bytes[at + 1])) continue;
    if (isDigit(bytes[at + 2]) && isDigit(bytes[at + 3])) return true;
    if (at + 5 <= stop && bytes[at + 2] === 0x3a && isDigit(bytes[at + 3]) && isDigit(bytes[at + 4])) return true;
  }
  return false;
}

/** The asctime date of a separator line, possibly with a zone before the year. */
const ENVELOPE = /[A-Za-z]{3}\s+[A-Za-z]{3}\s+\d{1,2}\s+\d{1,2}:\d{2}:\d{2}\s+(?:[+-]\d{4}\s+)?\d{4}/;

/**
 * The date of a separator line ("From sender Mon Jan  2 15:04:05 2006",
 * possibly with a zone before the year), in milliseconds; 0 when absent.
 * @param {string} line
 */
export function envelopeDate(line) {
  const m = ENVELOPE.exec(line.slice(0, ENVELOPE_BYTES));
  if (!m) return 0;
  return parseMailDate(m[0]);
}

/**
 * The bytes of one message as stored between two separators, made into the
 * message itself: the separator line goes, one trailing LF and then one CR
 * go, and ">From " quoting (mboxrd) loses one ">" at the start of a line.
 * @param {Uint8Array} stored
 */
export function mboxMessageBytes(stored) {
  const firstLf = stored.indexOf(LF);
  const start = firstLf < 0 ? stored.length : firstLf + 1;
  let end = stored.length;
  if (end > start && stored[end - 1] === LF) end--;
  if (end > start && stored[end - 1] === CR) end--;
  const body = stored.subarray(start, end);
  /** @type {number[]} positions of the ">" to drop */
  const drops = [];
  for (let at = body.indexOf(0x3e); at >= 0; at = body.indexOf(0x3e, at + 1)) {
    if (at > 0 && body[at - 1] !== LF) continue;
    let next = at;
    while (body[next] === 0x3e) next++;
    if (startsWithFromSpace(body, next)) drops.push(at);
    at = next - 1;
  }
  if (drops.length === 0) return body;
  const out = new Uint8Array(body.length - drops.length);
  let from = 0;
  let written = 0;
  for (const drop of drops) {
    out.set(body.subarray(from, drop), written);
    written += drop - from;
    from = drop + 1;
  }
  out.set(body.subarray(from), written);
  return out;
}

/** Bytes of "\nFrom ", the only place a separator line can start after the first. */
const LF_FROM = [LF, F, 0x72, 0x6f, 0x6d, 0x20];
/** Horspool shift per byte value for LF_FROM. */
const SHIFT = new Uint8Array(256).fill(LF_FROM.length);
for (let i = 0; i < LF_FROM.length - 1; i++) SHIFT[LF_FROM[i]] = LF_FROM.length - 1 - i;

/**
 * The start of the next line at or after `from` (and before `end`) that
 * begins with "From ", or -1. A Boyer-Moore-Horspool search for "\nFrom ":
 * it looks at about one byte in five, which keeps a scan of a large file
 * near the speed of reading it.
 * @param {Uint8Array} bytes
 * @param {number} from
 * @param {number} end
 */
export function nextFromLine(bytes, from, end) {
  const last = LF_FROM.length - 1;
  const limit = Math.min(bytes.length, end + last);
  // The match's LF lies before the line it starts, so it may sit at from - 1.
  let i = from - 1 + last;
  while (i < limit) {
    const c = bytes[i];
    if (
      c === 0x20 &&
      bytes[i - 1] === 0x6d &&
      bytes[i - 2] === 0x6f &&
      bytes[i - 3] === 0x72 &&
      bytes[i - 4] === F &&
      bytes[i - 5] === LF
    ) {
      const line = i - last + 1;
      return line < end ? line : -1;
    }
    i += SHIFT[c];
  }
  return -1;
}

/**
 * Whether a separator line starts anywhere after the first line of a file,
 * so that a file beginning with one holds more than one message. Reads the
 * file in scan steps and stops at the first it finds.
 * @param {import('../engine/reader-interface.js').ByteSource} file
 */
export async function hasLaterSeparator(file) {
  for (let step = 0; step < file.size; step += MBOX_SCAN_STEP) {
    // From the line feed before the step, so a line starting right at it is seen.
    const readStart = Math.max(0, step - 1);
    const bytes = await file.read(readStart, Math.min(file.size, step + MBOX_SCAN_STEP + SEPARATOR_BYTES));
    const stepEnd = Math.min(step + MBOX_SCAN_STEP, file.size) - readStart;
    for (let line = nextFromLine(bytes, 1, stepEnd); line >= 0; line = nextFromLine(bytes, line + 1, stepEnd)) {
      if (isSeparatorLine(bytes, line)) return true;
    }
  }
  return false;
}

/**
 * The message stored in bytes [start, end) of a file, from its separator
 * line on.
 * @param {import('../engine/reader-interface.js').ByteSource} file
 * @param {number} start
 * @param {number} end
 */
export async function readStoredMessage(file, start, end) {
  return mboxMessageBytes(await file.read(start, end));
}

/**
 * The source of the message stored in bytes [start, end) of a file, cut at
 * `maxBytes`; a long message is read only as far as the cut needs.
 * @param {import('../engine/reader-interface.js').ByteSource} file
 * @param {number} start
 * @param {number} end
 * @param {number} maxBytes
 */
export async function readStoredSource(file, start, end, maxBytes) {
  const readEnd = end - start > maxBytes + SOURCE_SLACK ? start + maxBytes + SOURCE_SLACK : end;
  return cutSource(mboxMessageBytes(await file.read(start, readEnd)), maxBytes);
}

/**
 * Frees a scanned piece at once instead of at the next garbage collection
 * (a scan passes the whole file through such pieces): the scan is the only
 * holder of the buffer it was read into.
 * @param {Uint8Array} bytes
 */
function letGo(bytes) {
  const buffer = /** @type {ArrayBuffer & {transfer?: (length: number) => ArrayBuffer, detached?: boolean}} */ (bytes.buffer);
  if (buffer.detached === false && typeof buffer.transfer === 'function') buffer.transfer(0);
}

/**
 * A message is known by where it starts; it ends its size later.
 * @typedef {number} MboxRef
 */

/**
 * Opens an MBOX file as a mail reader.
 * @type {import('../engine/reader-interface.js').OpenReader}
 */
export async function openMbox(file) {
  // Messages are loaded through windows: the text indexer loads them one
  // after the other, so a window holds many.
  const windows = createWindowedReader(file);
  return {
    async scan(callbacks, options) {
      /** @type {(import('../engine/reader-interface.js').ReaderMessage & {ref: MboxRef}) | null} */
      let pending = null;
      /** @param {number} end */
      const finish = (end) => {
        if (!pending) return;
        pending.size = end - pending.ref;
        callbacks.message(pending);
        pending = null;
      };
      let found = 0;
      const slices = workSlices();
      /** @param {number} step */
      const readStep = (step) => {
        const reading = file.read(step === 0 ? 0 : step - 1, Math.min(step - 1 + READ_CHUNK, file.size));
        // Awaited later; a scan that ends before must not leave it unhandled.
        reading.catch(() => {});
        return reading;
      };
      // Steps are asked for ahead of the one being scanned, so reading and
      // scanning overlap.
      /** @type {Promise<Uint8Array>[]} */
      const ahead = [];
      let nextRead = 0;
      /** @param {number} depth */
      const readAhead = (depth) => {
        while (ahead.length < depth && nextRead < file.size) {
          ahead.push(readStep(nextRead));
          nextRead += MBOX_SCAN_STEP;
        }
      };
      for (let step = 0; step < file.size; step += MBOX_SCAN_STEP) {
        if (options.cancelled()) return;
        // The first piece goes alone, so that the first messages are listed soon.
        if (step === 0) readAhead(1);
        const bytes = await /** @type {Promise<Uint8Array>} */ (ahead.shift());
        if (options.cancelled()) return;
        readAhead(SCAN_READ_AHEAD);
        const readStart = step === 0 ? 0 : step - 1;
        const stepEnd = Math.min(step + MBOX_SCAN_STEP - readStart, bytes.length);
        let line = step === 0 ? 0 : bytes[0] === LF ? 1 : bytes.indexOf(LF, 1) + 1;
        if (step > 0 && line <= 0) {
          letGo(bytes);
          continue;
        }
        while (line < stepEnd) {
          if (isSeparatorLine(bytes, line)) {
            const start = readStart + line;
            finish(start);
            const lineEnd = bytes.indexOf(LF, line);
            const headStart = lineEnd < 0 ? bytes.length : lineEnd + 1;
            const headLimit = Math.min(bytes.length, headStart + MBOX_HEAD_WINDOW);
            const head = listHeaderFromBytes(bytes.subarray(headStart, headEnd(bytes, headStart, headLimit)));
            if (head.date === 0) head.date = envelopeDate(latin1Text(bytes, line, Math.min(headStart, line + ENVELOPE_BYTES)));
            pending = {
              folderKey: null,
              from: head.from,
              fromAddress: head.fromAddress,
              to: head.to,
              subject: head.subject,
              date: head.date,
              maybeAttachments: head.maybeAttachments,
              size: 0,
              ref: start,
            };
            // Let the worker answer the page now and then while a step is
            // scanned, and right after the first message, so the list shows early.
            found++;
            if (found === 2 || slices.due()) {
              await slices.pause();
              if (options.cancelled()) return;
            }
          }
          const next = nextFromLine(bytes, line + 1, stepEnd);
          if (next < 0) break;
          line = next;
        }
        callbacks.progress(Math.min(1, (step + MBOX_SCAN_STEP) / file.size));
        letGo(bytes);
      }
      finish(file.size);
      callbacks.progress(1);
    },
    async load(ref, header) {
      const start = /** @type {MboxRef} */ (ref);
      return loadMimeMessage(mboxMessageBytes(await windows.read(start, header.size)), header);
    },
    async raw(ref, header, maxBytes) {
      const start = /** @type {MboxRef} */ (ref);
      return readStoredSource(file, start, start + header.size, maxBytes);
    },
    dispose() {
      windows.clear();
    },
  };
}
