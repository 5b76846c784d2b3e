// @ts-check
// The property context of a PST node (MS-PST 2.3: the heap on the node's
// data blocks, the BTH of its properties, the PC on top), read in place for
// the properties a caller names. The message list and the text for search
// need a few properties of every item; reading them here, straight from the
// blocks, spares the file-structure library's copy of every heap item and
// record, which costs more than the reading itself.
import { decodeCodePage } from './code-pages.js';

/** Milliseconds between 1601-01-01 and 1970-01-01 (FILETIME epoch). */
const FILETIME_EPOCH_MS = 11_644_473_600_000;
/** Most BTH pages visited in one property context. */
const MAX_BTH_PAGES = 4096;
const utf16 = new TextDecoder('utf-16le');
/** The NUL characters that end a stored string. */
// biome-ignore lint/suspicious/noControlCharactersInRegex: NUL is the terminator looked for
const TRAILING_NULS = /\u0000+$/;

/**
 * A property whose value lies in a subnode of the item (MS-PST 2.3.3.2: an
 * HNID that is a NID); the caller reads the subnode's data and converts it
 * with `propertyValue`.
 */
export class SubnodeValue {
  /**
   * @param {number} nid
   * @param {number} type
   */
  constructor(nid, type) {
    this.nid = nid;
    this.type = type;
  }
}

/**
 * The value of a variable-size or 8-byte property from its bytes
 * (MS-OXCDATA 2.11.1): times as dates, 64-bit integers as numbers, strings
 * without trailing NULs, binary as bytes; undefined for types not read here.
 * @param {number} type
 * @param {Uint8Array} bytes
 */
export function propertyValue(type, bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  switch (type) {
    case 0x0040:
      return bytes.length >= 8
        ? new Date((view.getUint32(4, true) * 0x1_0000_0000 + view.getUint32(0, true)) / 10_000 - FILETIME_EPOCH_MS)
        : undefined;
    case 0x0014:
      return bytes.length >= 8 ? view.getUint32(4, true) * 0x1_0000_0000 + view.getUint32(0, true) : undefined;
    case 0x001f:
      return utf16.decode(bytes.length % 2 ? bytes.subarray(0, bytes.length - 1) : bytes).replace(TRAILING_NULS, '');
    case 0x001e:
      return decodeCodePage(bytes, 1252).replace(TRAILING_NULS, '');
    case 0x0102:
      return bytes.slice();
    default:
      return undefined;
  }
}

/**
 * Reads the wanted properties of a property context laid out on a heap.
 * Values kept in a subnode come back as a SubnodeValue.
 * @param {Uint8Array[]} blocks the heap's data blocks
 * @param {Set<number>} keys
 * @param {boolean} wideIds true for files with 4 KiB pages, whose heap ids
 *   give the item index 14 bits and the block index the 13 above them
 * @returns {Map<number, unknown> | null} null when the layout is not the
 *   plain one this reader handles
 */
export function readPropertyContext(blocks, keys, wideIds) {
  if (blocks.length === 0 || blocks[0].length < 12) return null;
  const first = blocks[0];
  const fv = new DataView(first.buffer, first.byteOffset, first.byteLength);
  // HNHDR: bSig 0xEC, bClientSig 0xBC (a property context).
  if (first[2] !== 0xec || first[3] !== 0xbc) return null;
  const [indexMask, blockShift] = wideIds ? [0x3fff, 19] : [0x7ff, 16];
  /**
   * The bytes of a heap allocation (MS-PST 2.3.1.1 HID, 2.3.1.5 HNPAGEMAP).
   * @param {number} hid
   */
  const heapItem = (hid) => {
    if ((hid & 0x1f) !== 0) return null;
    const index = (hid >>> 5) & indexMask;
    const block = blocks[hid >>> blockShift];
    if (!block || block.length < 4 || index < 1) return null;
    const view = new DataView(block.buffer, block.byteOffset, block.byteLength);
    const map = view.getUint16(0, true);
    if (map + 4 > block.length) return null;
    const count = view.getUint16(map, true);
    if (index > count || map + 4 + 2 * (index + 1) > block.length) return null;
    const start = view.getUint16(map + 4 + 2 * (index - 1), true);
    const end = view.getUint16(map + 4 + 2 * index, true);
    if (start > end || end > block.length) return null;
    return block.subarray(start, end);
  };
  // BTHHEADER: bType 0xB5, cbKey 2, cbEnt 6, bIdxLevels, hidRoot.
  const header = heapItem(fv.getUint32(4, true));
  if (!header || header.length < 8 || header[0] !== 0xb5 || header[1] !== 2 || header[2] !== 6) return null;
  const hv = new DataView(header.buffer, header.byteOffset, header.byteLength);
  /** @type {Map<number, unknown>} */
  const values = new Map();
  const pending = [{ hid: hv.getUint32(4, true), level: header[3] }];
  let visited = 0;
  while (pending.length > 0) {
    const { hid, level } = /** @type {{hid: number, level: number}} */ (pending.pop());
    if (hid === 0) continue;
    if (++visited > MAX_BTH_PAGES) return null;
    const records = heapItem(hid);
    if (!records) return null;
    const rv = new DataView(records.buffer, records.byteOffset, records.byteLength);
    if (level > 0) {
      for (let at = 0; at + 6 <= records.length; at += 6) pending.push({ hid: rv.getUint32(at + 2, true), level: level - 1 });
      continue;
    }
    // PC BTH records: wPropId, wPropType, dwValueHnid.
    for (let at = 0; at + 8 <= records.length; at += 8) {
      const key = rv.getUint16(at, true);
      if (!keys.has(key)) continue;
      const type = rv.getUint16(at + 2, true);
      const hnid = rv.getUint32(at + 4, true);
      switch (type) {
        case 0x0002:
          values.set(key, hnid & 0xffff);
          continue;
        case 0x0003:
          values.set(key, hnid | 0);
          continue;
        case 0x000b:
          values.set(key, (hnid & 0xff) !== 0);
          continue;
        default:
          break;
      }
      if (hnid === 0) continue;
      if ((hnid & 0x1f) !== 0) {
        values.set(key, new SubnodeValue(hnid, type));
        continue;
      }
      const bytes = heapItem(hnid);
      if (!bytes) return null;
      const value = propertyValue(type, bytes);
      if (value !== undefined) values.set(key, value);
    }
  }
  return values;
}
