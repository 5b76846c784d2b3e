// @ts-check
// The ZIP container of an Outlook for Mac export (APPNOTE.TXT 6.3): the
// central directory, ZIP64 included, read through windowed reads, and single
// entries inflated with fflate to exactly their declared size.
import { Inflate, inflateSync } from 'fflate';
import { decodeCodePage } from '../outlook/code-pages.js';

/** Largest entry unpacked (512 MiB). */
export const MAX_ENTRY_BYTES = 536_870_912;
/** How far from the end the end record may lie (record plus the longest comment). */
const END_SEARCH_BYTES = 22 + 65_535;

/**
 * @typedef {{name: string, method: number, flags: number, compressedSize: number, size: number,
 *   offset: number, isDir: boolean}} ZipEntry
 */

/** @typedef {{size: number, read: (position: number, length: number) => Promise<Uint8Array>}} RandomAccess */

const utf8Strict = new TextDecoder('utf-8', { fatal: true });
const utf8 = new TextDecoder('utf-8');

/**
 * An entry name: UTF-8 when flag bit 11 says so or when it is valid UTF-8,
 * else Windows-1252.
 * @param {Uint8Array} bytes
 * @param {number} flags
 */
export function entryName(bytes, flags) {
  if (flags & 0x800) return utf8.decode(bytes);
  try {
    return utf8Strict.decode(bytes);
  } catch {
    return decodeCodePage(bytes, 1252);
  }
}

/**
 * A 64-bit little-endian number that must stay a safe integer.
 * @param {DataView} view
 * @param {number} at
 */
function u64(view, at) {
  const low = view.getUint32(at, true);
  const high = view.getUint32(at + 4, true);
  const value = high * 0x1_0000_0000 + low;
  if (!Number.isSafeInteger(value)) throw new Error('ZIP: value out of range');
  return value;
}

/** @param {Uint8Array} bytes */
const viewOf = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

/**
 * Reads the central directory.
 * @param {RandomAccess} file
 * @returns {Promise<ZipEntry[]>}
 */
export async function readDirectory(file) {
  if (file.size < 22) throw new Error('ZIP: file too short');
  const tailStart = Math.max(0, file.size - END_SEARCH_BYTES);
  const tail = await file.read(tailStart, file.size - tailStart);
  const tv = viewOf(tail);
  let end = -1;
  for (let at = tail.length - 22; at >= 0; at--) {
    if (tv.getUint32(at, true) === 0x06054b50 && at + 22 + tv.getUint16(at + 20, true) === tail.length) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new Error('ZIP: no end record');
  let count = tv.getUint16(end + 10, true);
  let dirSize = tv.getUint32(end + 12, true);
  let dirOffset = tv.getUint32(end + 16, true);
  if (count === 0xffff || dirSize === 0xffffffff || dirOffset === 0xffffffff) {
    const locatorAt = tailStart + end - 20;
    const locator = locatorAt >= 0 ? await file.read(locatorAt, 20) : new Uint8Array(0);
    if (locator.length < 20 || viewOf(locator).getUint32(0, true) !== 0x07064b50) throw new Error('ZIP: ZIP64 locator missing');
    const recordAt = u64(viewOf(locator), 8);
    const record = recordAt + 56 <= file.size ? await file.read(recordAt, 56) : new Uint8Array(0);
    if (record.length < 56 || viewOf(record).getUint32(0, true) !== 0x06064b50) throw new Error('ZIP: ZIP64 end record missing');
    const rv = viewOf(record);
    count = u64(rv, 32);
    dirSize = u64(rv, 40);
    dirOffset = u64(rv, 48);
  }
  if (dirOffset + dirSize > file.size) throw new Error('ZIP: directory beyond the end of the file');
  const dir = await file.read(dirOffset, dirSize);
  const dv = viewOf(dir);
  /** @type {ZipEntry[]} */
  const entries = [];
  let at = 0;
  for (let i = 0; i < count; i++) {
    if (at + 46 > dir.length || dv.getUint32(at, true) !== 0x02014b50) throw new Error('ZIP: broken directory');
    const flags = dv.getUint16(at + 8, true);
    const method = dv.getUint16(at + 10, true);
    let compressedSize = dv.getUint32(at + 20, true);
    let size = dv.getUint32(at + 24, true);
    const nameLength = dv.getUint16(at + 28, true);
    const extraLength = dv.getUint16(at + 30, true);
    const commentLength = dv.getUint16(at + 32, true);
    let offset = dv.getUint32(at + 42, true);
    if (at + 46 + nameLength + extraLength + commentLength > dir.length) throw new Error('ZIP: broken directory');
    const name = entryName(dir.subarray(at + 46, at + 46 + nameLength), flags);
    let extra = at + 46 + nameLength;
    const extraEnd = extra + extraLength;
    while (extra + 4 <= extraEnd) {
      const id = dv.getUint16(extra, true);
      const length = dv.getUint16(extra + 2, true);
      if (id === 1) {
        let field = extra + 4;
        const fieldEnd = Math.min(extraEnd, field + length);
        if (size === 0xffffffff && field + 8 <= fieldEnd) {
          size = u64(dv, field);
          field += 8;
        }
        if (compressedSize === 0xffffffff && field + 8 <= fieldEnd) {
          compressedSize = u64(dv, field);
          field += 8;
        }
        if (offset === 0xffffffff && field + 8 <= fieldEnd) offset = u64(dv, field);
      }
      extra += 4 + length;
    }
    entries.push({ name, method, flags, compressedSize, size, offset, isDir: name.endsWith('/') });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

/**
 * The stored bytes of an entry (still compressed).
 * @param {RandomAccess} file
 * @param {ZipEntry} entry
 */
async function storedBytes(file, entry) {
  if (entry.flags & 1) throw new Error('ZIP: encrypted entry');
  const header = await file.read(entry.offset, 30);
  if (header.length < 30 || viewOf(header).getUint32(0, true) !== 0x04034b50) throw new Error('ZIP: broken entry');
  const hv = viewOf(header);
  const start = entry.offset + 30 + hv.getUint16(26, true) + hv.getUint16(28, true);
  const data = await file.read(start, entry.compressedSize);
  if (data.length < entry.compressedSize) throw new Error('ZIP: entry cut off');
  return data;
}

/** @param {ZipEntry} entry */
function checkMethod(entry) {
  if (entry.method !== 0 && entry.method !== 8) throw new Error(`ZIP: compression method ${entry.method} is not supported`);
}

/**
 * Reads one entry whole, checked against its declared size.
 * @param {RandomAccess} file
 * @param {ZipEntry} entry
 * @param {number} [limit] largest size accepted
 */
export async function readEntry(file, entry, limit = MAX_ENTRY_BYTES) {
  if (entry.size > Math.min(limit, MAX_ENTRY_BYTES)) throw new Error('ZIP: entry too large');
  checkMethod(entry);
  const data = await storedBytes(file, entry);
  if (entry.method === 0) {
    if (data.length !== entry.size)
      throw new Error(
        entry.size > data.length ? 'ZIP: entry does not unpack to its declared size' : 'ZIP: entry unpacks to more than it declares',
      );
    return data;
  }
  const out = new Uint8Array(entry.size);
  let result;
  try {
    // One byte more than declared reveals an entry that unpacks to more.
    const probe = new Uint8Array(entry.size + 1);
    result = inflateSync(data, { out: probe });
  } catch {
    throw new Error('ZIP: entry does not unpack to its declared size');
  }
  if (result.length > entry.size) throw new Error('ZIP: entry unpacks to more than it declares');
  if (result.length !== entry.size) throw new Error('ZIP: entry does not unpack to its declared size');
  out.set(result);
  return out;
}

/**
 * The first bytes of an entry, unpacking no more than `limit` bytes.
 * @param {RandomAccess} file
 * @param {ZipEntry} entry
 * @param {number} limit
 */
export async function readEntryStart(file, entry, limit) {
  checkMethod(entry);
  if (entry.flags & 1) throw new Error('ZIP: encrypted entry');
  const header = await file.read(entry.offset, 30);
  if (header.length < 30 || viewOf(header).getUint32(0, true) !== 0x04034b50) throw new Error('ZIP: broken entry');
  const hv = viewOf(header);
  const start = entry.offset + 30 + hv.getUint16(26, true) + hv.getUint16(28, true);
  if (entry.method === 0) return file.read(start, Math.min(limit, entry.compressedSize));
  /** @type {Uint8Array[]} */
  const parts = [];
  let total = 0;
  const inflater = new Inflate((chunk) => {
    if (total < limit) parts.push(chunk.subarray(0, limit - total));
    total += chunk.length;
  });
  let at = 0;
  const step = 65536;
  while (at < entry.compressedSize && total < limit) {
    const piece = await file.read(start + at, Math.min(step, entry.compressedSize - at));
    if (piece.length === 0) break;
    at += piece.length;
    try {
      inflater.push(piece, at >= entry.compressedSize);
    } catch {
      break;
    }
  }
  const out = new Uint8Array(Math.min(total, limit));
  let pos = 0;
  for (const part of parts) {
    out.set(part.subarray(0, out.length - pos), pos);
    pos += Math.min(part.length, out.length - pos);
  }
  return out;
}
