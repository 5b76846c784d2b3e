// @ts-check
// The node layer of a PST or OST file (MS-PST 2.2.2.8) over the maps the
// B-tree walk made: a node's data blocks through its XBLOCK or XXBLOCK, and
// its subnodes through SLBLOCKs and SIBLOCKs, decoded as stored. The
// listing reads property contexts this way, without the library's opening.
import { unzlibSync } from 'fflate';

/**
 * @typedef {import('./pst-read-ahead.js').PstLayout} PstLayout
 * @typedef {(position: number, length: number) => Promise<Uint8Array>} ReadBytes
 */

/**
 * Decoding of compressible encryption (NDB_CRYPT_PERMUTE, MS-PST 5.1): the
 * byte each stored byte stands for (the table's decoding part, mpbbI).
 */
const PERMUTE_DECODE = Uint8Array.from(
  (
    '47f1b4e60b6a7248854e9eebe2f89453e0bba002e85a09abdbe3bac67cc310dd39059630f53760828cc9134a6b1df3fb8f2697ca911701c4322d6e3195ffd923' +
    'd1005e79dc443b1a28c5615720903d83b943be67d2464276c06d5b7eb20f16293ca903540dda5ddff6b7c762cd8d06d3695c86d614f7a56675acb1e94521700c' +
    '879f74a4224c6fbf1f56aa2eb3783350b0a392bccf191ca763cb1e4d3e4b1b9b4fe7f0eead3ab55904ea40552551e57a893868527bfc27aed7bdfa07f4cc8e5f' +
    'ef359c842b15d5773449b6120a7f7188fd9d18417d93d8582ccefe24afdeb836c8a180a69998a82f0e816573e4c2a28ad4e111d0088b2af2ed9a643fc16cf9ec'
  ).match(/../g) ?? [],
  (pair) => Number.parseInt(pair, 16),
);

/** Largest block, inflated (MS-PST 2.2.2.8: blocks of 4 KiB-page files hold up to 64 KiB). */
const MAX_BLOCK_BYTES = 64 * 1024;

/** Internal blocks (XBLOCK, SLBLOCK, ...) have bit 1 of their id set (MS-PST 2.2.2.2). @param {number} bid */
export const isInternal = (bid) => Math.floor(bid / 2) % 2 === 1;

/** A block id without its reserved low bit, as the block B-tree keys it. @param {number} bid */
export const blockKey = (bid) => bid - (bid % 2);

/**
 * An unsigned 64-bit little-endian value, or -1 when it is beyond the safe integers.
 * @param {DataView} view
 * @param {number} at
 */
export function u64(view, at) {
  const high = view.getUint32(at + 4, true);
  return high < 0x200000 ? high * 0x1_0000_0000 + view.getUint32(at, true) : -1;
}

/** Where blocks are inflated, then copied out at their length. */
const inflating = new Uint8Array(MAX_BLOCK_BYTES);

/**
 * A block as files with 4 KiB pages may store it: zlib-compressed when it
 * starts with a zlib header (0x78 0x9C), else as it is.
 * @param {Uint8Array} bytes
 */
export function inflated(bytes) {
  return bytes.length >= 2 && bytes[0] === 0x78 && bytes[1] === 0x9c ? unzlibSync(bytes, { out: inflating }).slice() : bytes;
}

export class PstNodes {
  /**
   * @param {PstLayout} layout
   * @param {ReadBytes} read
   * @param {{encryption: number, pageSize: number}} format the header's
   *   bCryptMethod (0 none, 1 compressible) and the page size (only files
   *   with 4 KiB pages compress blocks)
   */
  constructor(layout, read, format) {
    this.layout = layout;
    this.read = read;
    this.permuted = format.encryption === 1;
    this.compressed = format.pageSize === 4096;
  }

  /**
   * The stored bytes of a block, inflated where the file compresses blocks.
   * @param {number} bid
   */
  async stored(bid) {
    const bytes = await this.block(bid);
    return this.compressed ? inflated(bytes) : bytes;
  }

  /**
   * The stored bytes of a block, as the block B-tree places them.
   * @param {number} bid
   */
  async block(bid) {
    const block = this.layout.blocks.get(blockKey(bid));
    if (!block) throw new Error(`block ${bid} not found`);
    return this.read(block.ib, block.cb);
  }

  /**
   * The data blocks of a node, decoded, in order: the block itself, or those
   * its XBLOCK lists, or those of the XBLOCKs its XXBLOCK lists.
   * @param {number} bid
   * @param {number} [level] the internal level expected, 2 at most
   * @returns {Promise<Uint8Array[]>}
   */
  async data(bid, level = 2) {
    if (!isInternal(bid)) {
      // A copy (the constructor copies for any typed array; a Buffer's slice would not) decoded in place.
      const bytes = new Uint8Array(await this.block(bid));
      if (this.permuted) for (let i = 0; i < bytes.length; i++) bytes[i] = PERMUTE_DECODE[bytes[i]];
      return [this.compressed ? inflated(bytes) : bytes];
    }
    const bytes = await this.stored(bid);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    // XBLOCK / XXBLOCK: btype 1, cLevel, cEnt, lcbTotal, then the block ids.
    if (bytes.length < 8 || bytes[0] !== 1 || bytes[1] < 1 || bytes[1] > level) throw new Error(`block ${bid} is no data tree`);
    const count = view.getUint16(2, true);
    if (8 + 8 * count > bytes.length) throw new Error(`block ${bid} is cut short`);
    const parts = await Promise.all(
      Array.from({ length: count }, (_, i) => {
        const child = u64(view, 8 + 8 * i);
        return bytes[1] === 2
          ? this.data(child, 1)
          : isInternal(child)
            ? Promise.reject(new Error(`block ${child} nests too deep`))
            : this.data(child, 0);
      }),
    );
    return parts.flat();
  }

  /**
   * The data block id of a subnode, found in the subnode tree that starts at
   * `bid` (SLBLOCK entries {nid, bidData, bidSub}, SIBLOCK entries {nid,
   * bid}; of each 8-byte nid only the lower four bytes count), or 0.
   * @param {number} bid
   * @param {number} nid
   * @param {number} [level] the level expected, 1 at most
   * @returns {Promise<number>}
   */
  async subnode(bid, nid, level = 1) {
    if (bid <= 0) return 0;
    const bytes = await this.stored(bid);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.length < 8 || bytes[0] !== 2 || bytes[1] > level) throw new Error(`block ${bid} is no subnode tree`);
    const count = view.getUint16(2, true);
    const entrySize = bytes[1] === 0 ? 24 : 16;
    if (8 + entrySize * count > bytes.length) throw new Error(`block ${bid} is cut short`);
    for (let i = 0; i < count; i++) {
      const at = 8 + i * entrySize;
      if (bytes[1] === 0) {
        if (view.getUint32(at, true) === nid) return u64(view, at + 8);
        continue;
      }
      const found = await this.subnode(u64(view, at + 8), nid, 0);
      if (found) return found;
    }
    return 0;
  }
}
