// @ts-check
// Read-ahead for the PST file-structure library. The library walks the node
// and block B-trees (MS-PST 2.2.2.7.7) page by page and a node's blocks one
// by one, each read waiting for the one before; in the parse worker every
// read is a round trip to the native side. Here the same structures are
// walked first, breadth first: the pages of a tree level, or the blocks a
// batch of items needs, are asked for together in a few large ranges, and
// kept by position for the library's reads to take. The library still
// interprets the file: a read that was not foreseen goes to the file as
// before, and nothing read ahead is trusted beyond saving that round trip.

import { blockKey, inflated, isInternal, u64 } from './pst-nodes.js';

/** Wanted pieces at most this far apart are read as one range. */
const JOIN_GAP = 128 * 1024;
/** Longest range read at once (one request of the read broker). */
const RANGE_LIMIT = 1024 * 1024;
/** Bytes of the ranges read lately kept, so that later pieces inside them need no read. */
const RANGE_CACHE_BYTES = 32 * 1024 * 1024;
/** Deepest B-tree walked (MS-PST trees of real files have 2 to 4 levels). */
const MAX_TREE_LEVELS = 8;
/** Rounds of following block references: XXBLOCK, XBLOCK, SIBLOCK, SLBLOCK, then data. */
const MAX_BLOCK_ROUNDS = 6;
/** Node type of the subnodes that hold an item's large property values (NID_TYPE_LTP). */
const NID_TYPE_LTP = 0x1f;

/**
 * @typedef {import('../engine/reader-interface.js').ByteSource} ByteSource
 * @typedef {{ib: number, cb: number}} BlockRef
 * @typedef {{data: number, sub: number, parent: number}} NodeRef
 */

/**
 * The most one operation (an opening, a batch of items) reads of a file:
 * four times its size and 1 MiB more, so that structures pointing in a
 * circle end in an error instead of reading for ever.
 * @param {number} size
 */
export const readBound = (size) => 4 * size + (1 << 20);

/**
 * Pieces of the file kept by position until the library has read them. A
 * batch of read-ahead holds its pieces; a piece goes when no batch holds it.
 * Beside them, the ranges read lately, up to a byte budget, least recently
 * used first out: the pieces a later round wants often lie inside them.
 * @typedef {number[]} HeldPieces the positions a batch holds
 */
export class ReadAheadCache {
  constructor() {
    /** @type {Map<number, {bytes: Uint8Array, holds: number}>} */
    this.pieces = new Map();
    /** @type {Array<{start: number, bytes: Uint8Array, used: number}>} */
    this.ranges = [];
    this.rangeBytes = 0;
    this.uses = 0;
  }

  /**
   * The kept bytes at `position`, when at least `length` of them are kept.
   * @param {number} position
   * @param {number} length
   */
  take(position, length) {
    const piece = this.pieces.get(position);
    if (piece && piece.bytes.length >= length) return piece.bytes.subarray(0, length);
    const range = this.ranges.find((r) => position >= r.start && position + length <= r.start + r.bytes.length);
    if (!range) return null;
    range.used = ++this.uses;
    return range.bytes.subarray(position - range.start, position - range.start + length);
  }

  /**
   * Keeps a range read, letting go of the least recently used beyond the budget.
   * @param {number} start
   * @param {Uint8Array} bytes
   */
  keepRange(start, bytes) {
    this.ranges.push({ start, bytes, used: ++this.uses });
    this.rangeBytes += bytes.length;
    while (this.rangeBytes > RANGE_CACHE_BYTES) {
      const oldest = this.ranges.reduce((a, b) => (b.used < a.used ? b : a));
      this.ranges.splice(this.ranges.indexOf(oldest), 1);
      this.rangeBytes -= oldest.bytes.length;
    }
  }

  /** Lets go of the ranges read. */
  forgetRanges() {
    this.ranges = [];
    this.rangeBytes = 0;
  }

  /**
   * Holds the piece at `position` once more; a copy of `bytes` is kept there
   * when nothing is (a piece outlives the range it was read in).
   * @param {number} position
   * @param {Uint8Array} bytes
   */
  hold(position, bytes) {
    const piece = this.pieces.get(position);
    if (piece) piece.holds++;
    else this.pieces.set(position, { bytes: bytes.slice(), holds: 1 });
  }

  /** @param {HeldPieces} held */
  release(held) {
    for (const position of held) {
      const piece = this.pieces.get(position);
      if (piece && --piece.holds === 0) this.pieces.delete(position);
    }
  }
}

/**
 * Reads the wanted pieces that are not kept yet, joined into ranges where
 * they lie close, all ranges asked for at once, and holds them all, as far
 * as the operation's bytes left allow. Pieces left out, or that cannot be
 * read, are the library's to read: its own read meets the error.
 * @param {ByteSource} file
 * @param {ReadAheadCache} cache
 * @param {Array<{start: number, length: number}>} wanted
 * @param {{left: number}} allowance bytes the operation may still read and hold
 * @param {(kept: number) => void} [onRange] told how many pieces each range brought
 * @returns {Promise<HeldPieces>}
 */
export async function fetchPieces(file, cache, wanted, allowance, onRange = () => {}) {
  /** @type {HeldPieces} */
  const held = [];
  const missing = [];
  for (const piece of wanted) {
    if (piece.length <= 0 || piece.start < 0 || piece.start + piece.length > file.size) continue;
    const kept = cache.take(piece.start, piece.length);
    if (!kept) {
      missing.push(piece);
      continue;
    }
    if (allowance.left < piece.length) continue;
    allowance.left -= piece.length;
    cache.hold(piece.start, kept);
    held.push(piece.start);
  }
  missing.sort((a, b) => a.start - b.start);
  /** @type {Array<{start: number, end: number, pieces: typeof missing}>} */
  const ranges = [];
  for (const piece of missing) {
    const last = ranges.at(-1);
    const end = piece.start + piece.length;
    if (last && piece.start <= last.end + JOIN_GAP && Math.max(end, last.end) - last.start <= RANGE_LIMIT) {
      last.end = Math.max(last.end, end);
      last.pieces.push(piece);
    } else {
      ranges.push({ start: piece.start, end, pieces: [piece] });
    }
  }
  // A range costs what it reads and what its pieces hold: pieces may
  // overlap, and each is kept as a copy of its own.
  const allowed = ranges.filter((range) => {
    const cost = range.end - range.start + range.pieces.reduce((sum, piece) => sum + piece.length, 0);
    if (allowance.left < cost) return false;
    allowance.left -= cost;
    return true;
  });
  await Promise.all(
    allowed.map(async (range) => {
      let bytes;
      try {
        bytes = await file.read(range.start, range.end);
      } catch {
        return;
      }
      cache.keepRange(range.start, bytes);
      for (const piece of range.pieces) {
        const from = piece.start - range.start;
        if (from + piece.length > bytes.length) continue;
        cache.hold(piece.start, bytes.subarray(from, from + piece.length));
        held.push(piece.start);
      }
      onRange(range.pieces.length);
    }),
  );
  return held;
}

/**
 * Where the B-trees put the file's nodes and blocks (MS-PST 2.2.2.7.7), as
 * far as a walk of every page could see. `complete` is false when some page
 * could not be read or did not look like a B-tree page; the maps then hold
 * only part of the file, enough for reading ahead, not for listing.
 */
export class PstLayout {
  /**
   * @param {ByteSource} file
   * @param {number} pageSize 512 or 4096
   * @param {ReadAheadCache} cache
   */
  constructor(file, pageSize, cache) {
    this.file = file;
    this.pageSize = pageSize;
    this.cache = cache;
    /** @type {Map<number, BlockRef>} by block id without its low bit */
    this.blocks = new Map();
    /** @type {Map<number, NodeRef>} by node id, in the order of the node B-tree */
    this.nodes = new Map();
    /** @type {Map<number, number[]> | null} node ids by parent, made when first asked */
    this.children = null;
    this.complete = true;
    /** @type {number[]} where the walk found the B-tree pages, for the library's opening */
    this.pages = [];
    // BTPAGE trailer fields (MS-PST 2.2.2.7.7.1): entry count and level.
    this.countAt = pageSize === 4096 ? 4056 : 488;
    this.levelAt = pageSize === 4096 ? 4061 : 491;
    // The page trailer's bid, which must be the one its reference names.
    this.bidAt = pageSize === 4096 ? 4080 : 504;
  }

  /**
   * Walks both B-trees from the roots named in the header (MS-PST 2.2.2.5:
   * BREFNBT at 0xD8, BREFBBT at 0xE8), level by level, the two trees side
   * by side. The pages stay held for the library until released.
   * `progress` follows the levels and pages read: the block tree, the larger,
   * weighs 0.85, the node tree 0.15.
   * @param {Uint8Array} header the first 1,024 bytes of the file
   * @param {(fraction: number) => void} progress
   * @returns {Promise<HeldPieces>}
   */
  async walk(header, progress) {
    const view = new DataView(header.buffer, header.byteOffset, header.byteLength);
    const done = { nodes: 0, blocks: 0 };
    const report = () => progress(0.85 * done.blocks + 0.15 * done.nodes);
    const allowance = { left: readBound(this.file.size) };
    const [nodePages, blockPages] = await Promise.all([
      this.walkTree(
        { bid: u64(view, 0xd8), at: u64(view, 0xe0) },
        32,
        (page, at) => this.addNode(page, at),
        allowance,
        (fraction) => {
          done.nodes = fraction;
          report();
        },
      ),
      this.walkTree(
        { bid: u64(view, 0xe8), at: u64(view, 0xf0) },
        24,
        (page, at) => this.addBlock(page, at),
        allowance,
        (fraction) => {
          done.blocks = fraction;
          report();
        },
      ),
    ]);
    return [...nodePages, ...blockPages];
  }

  /**
   * @param {{bid: number, at: number}} root the root page's reference (BREF): its bid and position
   * @param {number} leafEntrySize 32 for NBTENTRY, 24 for BBTENTRY
   * @param {(page: DataView, at: number) => boolean} onLeafEntry false ends the page
   * @param {{left: number}} allowance bytes the walk may still read
   * @param {(fraction: number) => void} onProgress the share of the tree read,
   *   by levels (the root's level tells how many) and pages within a level
   * @returns {Promise<HeldPieces>}
   */
  async walkTree({ bid, at: root }, leafEntrySize, onLeafEntry, allowance, onProgress) {
    const { pageSize } = this;
    /** @type {HeldPieces} */
    const held = [];
    const seen = new Set([root]);
    let level = [{ at: root, bid, above: MAX_TREE_LEVELS }];
    let levels = 0;
    for (let depth = 0; level.length > 0; depth++) {
      for (const page of level) this.pages.push(page.at);
      const pages = level.length;
      let arrived = 0;
      /** @param {number} kept */
      const onRange = (kept) => {
        arrived += kept;
        if (levels > 0) onProgress(Math.min(1, (depth + arrived / pages) / levels));
      };
      held.push(
        ...(await fetchPieces(
          this.file,
          this.cache,
          level.map((page) => ({ start: page.at, length: pageSize })),
          allowance,
          onRange,
        )),
      );
      /** @type {typeof level} */
      const next = [];
      for (const { at, bid: expected, above } of level) {
        const page = this.cache.take(at, pageSize);
        const view = page && new DataView(page.buffer, page.byteOffset, page.byteLength);
        const pageLevel = page ? page[this.levelAt] : 0;
        const count = view ? (pageSize === 4096 ? view.getUint16(this.countAt, true) : page[this.countAt]) : 0;
        const entrySize = pageLevel === 0 ? leafEntrySize : 24;
        if (!view || pageLevel >= above || count * entrySize > this.countAt || u64(view, this.bidAt) !== expected) {
          this.complete = false;
          continue;
        }
        if (depth === 0) levels = pageLevel + 1;
        for (let i = 0; i < count; i++) {
          if (pageLevel === 0) {
            if (!onLeafEntry(view, i * entrySize)) break;
            continue;
          }
          // BTENTRY: key, then BREF {bid, ib}.
          const child = u64(view, i * entrySize + 16);
          if (child < 0 || child + pageSize > this.file.size || seen.has(child)) {
            this.complete = false;
            continue;
          }
          seen.add(child);
          next.push({ at: child, bid: u64(view, i * entrySize + 8), above: pageLevel });
        }
      }
      level = next;
    }
    onProgress(1);
    return held;
  }

  /**
   * NBTENTRY: nid (of its eight bytes only the lower four count), bidData,
   * bidSub, nidParent; a nid of 0 ends the page.
   * @param {DataView} page
   * @param {number} at
   */
  addNode(page, at) {
    const nid = page.getUint32(at, true);
    if (nid === 0) return false;
    this.nodes.set(nid, { data: u64(page, at + 8), sub: u64(page, at + 16), parent: page.getUint32(at + 24, true) });
    return true;
  }

  /**
   * BBTENTRY: BREF {bid, ib}, cb.
   * @param {DataView} page
   * @param {number} at
   */
  addBlock(page, at) {
    const bid = u64(page, at);
    const ib = u64(page, at + 8);
    if (bid > 0 && ib >= 0) this.blocks.set(blockKey(bid), { ib, cb: page.getUint16(at + 16, true) });
    return true;
  }

  /**
   * The ids of a node's children in the node B-tree, in its order.
   * @param {number} parent
   * @returns {readonly number[]}
   */
  childIds(parent) {
    if (!this.children) {
      this.children = new Map();
      for (const [nid, node] of this.nodes) {
        if (nid === node.parent) continue;
        const siblings = this.children.get(node.parent);
        if (siblings) siblings.push(nid);
        else this.children.set(node.parent, [nid]);
      }
    }
    return this.children.get(parent) ?? [];
  }

  /**
   * Reads ahead the blocks of some nodes: each node's data (through its
   * XBLOCKs), and with `subnodes` its subnode tree and the data of the
   * subnodes that hold large property values. Reads and holds no more than
   * `maxBytes`, nor than one operation may read.
   * @param {readonly number[]} nids
   * @param {{subnodes: boolean, maxBytes: number}} options
   * @returns {Promise<HeldPieces>}
   */
  async readAhead(nids, options) {
    /** @type {HeldPieces} */
    const held = [];
    const allowance = { left: Math.min(options.maxBytes, readBound(this.file.size)) };
    const seen = new Set();
    /** @type {number[]} */
    let round = [];
    /** @param {number} bid */
    const want = (bid) => {
      const key = blockKey(bid);
      const block = bid > 0 ? this.blocks.get(key) : undefined;
      if (!block || seen.has(key)) return;
      seen.add(key);
      round.push(bid);
    };
    for (const nid of nids) {
      const node = this.nodes.get(nid);
      if (!node) continue;
      want(node.data);
      if (options.subnodes) want(node.sub);
    }
    for (let rounds = 0; rounds < MAX_BLOCK_ROUNDS && round.length > 0; rounds++) {
      const bids = round;
      round = [];
      const blocks = bids.map((bid) => /** @type {BlockRef} */ (this.blocks.get(blockKey(bid))));
      held.push(
        ...(await fetchPieces(
          this.file,
          this.cache,
          blocks.map((b) => ({ start: b.ib, length: b.cb })),
          allowance,
        )),
      );
      bids.forEach((bid, i) => {
        if (isInternal(bid)) this.followInternal(blocks[i], want);
      });
    }
    return held;
  }

  /**
   * Follows the references of an internal block (MS-PST 2.2.2.8.3): XBLOCK
   * and XXBLOCK list block ids from byte 8; SLBLOCK entries {nid, bidData,
   * bidSub} and SIBLOCK entries {nid, bid} follow the same 8-byte header (of
   * each 8-byte nid only the lower four bytes count).
   * @param {BlockRef} block
   * @param {(bid: number) => void} want
   */
  followInternal(block, want) {
    let bytes = this.cache.take(block.ib, block.cb);
    if (!bytes || bytes.length < 8) return;
    try {
      bytes = inflated(bytes);
    } catch {
      return;
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const [type, level] = [bytes[0], bytes[1]];
    const count = view.getUint16(2, true);
    const entrySize = type === 1 ? 8 : type === 2 && level === 0 ? 24 : type === 2 && level === 1 ? 16 : 0;
    if (entrySize === 0) return;
    for (let i = 0; i < count && 8 + (i + 1) * entrySize <= bytes.length; i++) {
      const at = 8 + i * entrySize;
      if (type === 1) want(u64(view, at));
      else if (level === 1) want(u64(view, at + 8));
      else if ((view.getUint32(at, true) & 0x1f) === NID_TYPE_LTP) want(u64(view, at + 8));
    }
  }
}
