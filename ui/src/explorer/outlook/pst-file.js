// @ts-check
// The PST file-structure library (MS-PST NDB and LTP layers) over our byte
// source, and the few of its internals the readers need, kept in this one
// module so that the library stays replaceable.
import { openPst, PSTFile } from '@hiraokahypertools/pst-extractor';
import { ReaderRefusal } from '../engine/reader-interface.js';
import { createWindowedReader } from '../engine/windowed-reader.js';
import { propertyValue, readPropertyContext, SubnodeValue } from './pst-properties.js';
import { PstNodes } from './pst-nodes.js';
import { fetchPieces, PstLayout, ReadAheadCache, readBound } from './pst-read-ahead.js';

/** @typedef {import('./pst-read-ahead.js').HeldPieces} HeldPieces */

/** Node type of an ordinary message (MS-PST 2.2.2.1). */
export const NID_TYPE_NORMAL_MESSAGE = 0x04;
/** Node type of a search folder. */
export const NID_TYPE_SEARCH_FOLDER = 0x03;
/** Node type of an ordinary folder. */
export const NID_TYPE_NORMAL_FOLDER = 0x02;
/** Node id of the root folder (MS-PST 2.4.1). */
export const ROOT_FOLDER_ID = 0x122;
/** Node id of the map of named properties (MS-PST 2.4.7). */
const NID_NAME_TO_ID_MAP = 0x61;
/** Most bytes one batch of nodes reads ahead and holds (about 16 MiB of blocks, read and held). */
const READ_AHEAD_BYTES = 32 * 1024 * 1024;
/** Items of a scan read ahead together. */
const ITEM_BATCH = 256;
/** Folder properties read for the tree: display name, content count, container class. */
const FOLDER_KEYS = new Set([0x3001, 0x3602, 0x3613]);

/** @typedef {{id: number, name: string, containerClass: string, contentCount: number}} FolderNode */

/** Text of the error for a file that is no PST or OST file. */
export const NOT_PST_TEXT = 'This is not a PST or OST file';

/** Text of the error when the file's structures send reading round in circles. */
export const LOOPING_TEXT = 'This Outlook file is damaged (its structures point in a circle)';

/** @typedef {import('../engine/reader-interface.js').ByteSource} ByteSource */

/**
 * Checks the first bytes of a PST or OST file (MS-PST 2.2.2.6): the magic,
 * the version word at byte 10 (14 and 15 ANSI, 23 Unicode, 36 Unicode with
 * 4 KiB pages) and the encryption byte at 513 (2 is high encryption).
 * Returns the page size.
 * @param {Uint8Array} head at least the first 514 bytes
 * @returns {number}
 */
export function checkPstHeader(head) {
  if (head.length < 514) throw new Error(NOT_PST_TEXT);
  if (head[0] !== 0x21 || head[1] !== 0x42 || head[2] !== 0x44 || head[3] !== 0x4e) throw new Error(NOT_PST_TEXT);
  const version = head[10] | (head[11] << 8);
  if (version === 14 || version === 15) throw new ReaderRefusal('outlook-ansi');
  if (version !== 23 && version !== 36) throw new Error(NOT_PST_TEXT);
  if (head[513] === 2) throw new ReaderRefusal('outlook-encrypted');
  return version === 36 ? 4096 : 512;
}

/**
 * The library's read callback over a byte source, with a read budget: the
 * bytes one operation may read are bounded by a multiple of the file size, so
 * a B-tree or block list that points in a circle ends in an error instead of
 * reading for ever.
 */
export class PstSource {
  /**
   * @param {ByteSource} file
   * @param {number} pageSize
   */
  constructor(file, pageSize) {
    this.file = createWindowedReader(file);
    /** Pieces of the file read ahead. */
    this.cache = new ReadAheadCache();
    this.pageSize = pageSize;
    this.budget = readBound(file.size);
    this.spent = 0;
  }

  /** Starts a new operation (an opening, a folder, an item) with a fresh budget. */
  begin() {
    this.spent = 0;
  }

  /**
   * Bytes of the file, from what was read ahead when it is kept there.
   * @param {number} position
   * @param {number} length
   */
  async read(position, length) {
    this.spent += length;
    if (this.spent > this.budget) throw new Error(LOOPING_TEXT);
    return this.cache.take(position, length) ?? (await this.file.read(position, length));
  }

  /** @returns {import('@hiraokahypertools/pst-extractor').ReadFileApi} */
  api() {
    return {
      readFile: async (buffer, offset, length, position) => {
        const bytes = await this.read(position, length);
        new Uint8Array(buffer, offset, bytes.length).set(bytes);
        return bytes.length;
      },
      close: async () => {},
    };
  }
}

/**
 * @typedef {import('@hiraokahypertools/pst-extractor').IPSTFile} IPSTFile
 * @typedef {import('@hiraokahypertools/pst-extractor').IPSTFolder} IPSTFolder
 * @typedef {import('@hiraokahypertools/pst-extractor').IPSTMessage} IPSTMessage
 * @typedef {import('@hiraokahypertools/pst-extractor').PLNode} PLNode
 */

/**
 * Internals of the library's file object used here: the node store, the
 * named-property map and item creation by node.
 * @typedef {{_store: {getOneNodeBy: (id: number) => PLNode | undefined}, _nodeMap: unknown,
 *   _resolver: {resolveValueOf: (key: number, type: number, value: ArrayBuffer, heap: unknown) => Promise<unknown>},
 *   getItemOf: (node: PLNode, subNode: unknown) => Promise<IPSTMessage>,
 *   getFolderOf: (node: PLNode) => Promise<IPSTFolder>}} PstInternals
 */

/**
 * An opened PST or OST file. The listing reads it through the maps of the
 * B-tree walk alone; the library opens the file (both B-trees again and the
 * named-property map) when first asked for a whole item, or at once when
 * the walk could not see the whole file.
 */
export class PstFile {
  /**
   * @param {PstSource} source
   * @param {PstLayout} layout
   * @param {PstNodes} nodes
   * @param {Promise<HeldPieces>} folders the folders' properties, read ahead
   */
  constructor(source, layout, nodes, folders) {
    this.source = source;
    this.layout = layout;
    this.nodes = nodes;
    /** @type {Promise<HeldPieces> | null} the folders' properties read ahead at opening */
    this.folders = folders;
    /** @type {Promise<PstInternals> | null} */
    this.opening = null;
    /** @type {PstInternals | null} the library's file, once opened */
    this.inner = null;
    /** @type {PstInternals | null} */
    this.lean = null;
  }

  /**
   * Opens the file structure (both B-trees); `progress` follows their walk.
   * @param {ByteSource} file
   * @param {(fraction: number) => void} progress
   */
  static async open(file, progress) {
    const head = await file.read(0, 1024);
    const pageSize = checkPstHeader(head);
    const source = new PstSource(file, pageSize);
    const layout = new PstLayout(file, pageSize, source.cache);
    source.cache.hold(0, head);
    source.cache.release(await layout.walk(head, progress));
    source.cache.release([0]);
    const nodes = new PstNodes(layout, (position, length) => source.read(position, length), { encryption: head[513], pageSize });
    const folders = layout.readAhead(folderIds(layout), { subnodes: false, maxBytes: READ_AHEAD_BYTES });
    const pst = new PstFile(source, layout, nodes, folders);
    if (!layout.complete) await pst.library();
    return pst;
  }

  /**
   * The library's file, opened at the first call: the B-tree pages the walk
   * found and the named-property map are read ahead for it.
   * @returns {Promise<PstInternals>}
   */
  library() {
    this.opening ??= (async () => {
      const { source, layout } = this;
      const pages = fetchPieces(
        layout.file,
        source.cache,
        [0, ...layout.pages].map((start) => ({ start, length: start === 0 ? 1024 : source.pageSize })),
        { left: readBound(source.file.size) },
      );
      const named = layout.readAhead([NID_NAME_TO_ID_MAP], { subnodes: true, maxBytes: READ_AHEAD_BYTES });
      const held = [...(await pages), ...(await named)];
      source.begin();
      try {
        this.inner = /** @type {PstInternals} */ (/** @type {unknown} */ (await openPst(source.api())));
        return this.inner;
      } finally {
        source.cache.release(held);
      }
    })();
    return this.opening;
  }

  /** The library's file; only after `library()` was awaited. */
  opened() {
    if (!this.inner) throw new Error('the Outlook file is not opened yet');
    return this.inner;
  }

  /**
   * Reads ahead, in a few large reads, what the library will read for these
   * nodes: their data and, with `subnodes`, their large property values.
   * What was read stays until it is released.
   * @param {readonly number[]} nids
   * @param {boolean} subnodes
   */
  readAhead(nids, subnodes) {
    return this.layout.readAhead(nids, { subnodes, maxBytes: READ_AHEAD_BYTES });
  }

  /**
   * The properties of every folder read ahead: at the first call those read
   * while the file was opened.
   */
  readAheadFolders() {
    const held = this.folders ?? this.readAhead(folderIds(this.layout), false);
    this.folders = null;
    return held;
  }

  /** Lets go of the ranges kept from reading ahead, once the listing is done. */
  endListing() {
    this.source.cache.forgetRanges();
  }

  /** @param {HeldPieces} held what a read-ahead returned */
  release(held) {
    this.source.cache.release(held);
  }

  /**
   * The items of a scan read ahead batch by batch, the next batch while the
   * current one is decoded.
   * @param {readonly number[]} ids in the order the scan reads them
   * @param {boolean} subnodes
   */
  readAheadItems(ids, subnodes) {
    return new ItemReadAhead(this, ids, subnodes);
  }

  /**
   * The ids of a node's children, in the order of the node B-tree.
   * @param {number} parentId
   * @returns {readonly number[]}
   */
  childIds(parentId) {
    if (this.layout.complete) return this.layout.nodes.has(parentId) ? this.layout.childIds(parentId) : [];
    // The read-ahead walk did not see the whole tree; the library did.
    const node = this.opened()._store.getOneNodeBy(parentId);
    return node ? node.getChildren().map((child) => child.nodeId) : [];
  }

  /**
   * The property id that a named property has in this file, or -1; asked
   * about items read whole, so once the library has opened the file.
   * @param {number} lid
   * @param {number} propertySet the library's index of the property set
   */
  namedId(lid, propertySet) {
    return /** @type {IPSTFile} */ (/** @type {unknown} */ (this.opened())).getNameToIdMapItem(lid, propertySet);
  }

  /**
   * The property id of a named string property of PS_PUBLIC_STRINGS, or -1;
   * as `namedId`, once the library has opened the file.
   * @param {string} name
   */
  stringId(name) {
    const id = /** @type {{getPublicStringToIdMapItem: (n: string) => number}} */ (
      /** @type {unknown} */ (this.opened())
    ).getPublicStringToIdMapItem(name);
    return id > 0 ? id : -1;
  }

  /**
   * The node ids of a folder's ordinary items (none for search folders).
   * @param {number} folderId
   * @returns {number[]}
   */
  itemIds(folderId) {
    if ((folderId & 0x1f) === NID_TYPE_SEARCH_FOLDER) return [];
    return this.childIds(folderId).filter((childId) => (childId & 0x1f) === NID_TYPE_NORMAL_MESSAGE);
  }

  /**
   * The folders below a folder, by the parent recorded in the node B-tree
   * (MS-PST 2.2.2.7.7.4), each with its name, container class and content
   * count read from its property context. A search folder only points at
   * items held elsewhere, so its count is 0.
   * @param {number} folderId
   * @returns {Promise<FolderNode[]>}
   */
  async childFolders(folderId) {
    /** @type {FolderNode[]} */
    const out = [];
    for (const childId of this.childIds(folderId)) {
      const type = childId & 0x1f;
      if (type !== NID_TYPE_NORMAL_FOLDER && type !== NID_TYPE_SEARCH_FOLDER) continue;
      try {
        let values = await this.properties(childId, FOLDER_KEYS);
        if (!values) {
          const inner = await this.library();
          const folder = await inner.getFolderOf(/** @type {PLNode} */ (inner._store.getOneNodeBy(childId)));
          values = new Map(
            /** @type {Array<[number, unknown]>} */ ([
              [0x3001, folder.displayName],
              [0x3613, folder.containerClass],
              [0x3602, folder.contentCount],
            ]),
          );
        }
        const name = values.get(0x3001);
        const containerClass = values.get(0x3613);
        const count = values.get(0x3602);
        out.push({
          id: childId,
          name: typeof name === 'string' ? name : '',
          containerClass: typeof containerClass === 'string' ? containerClass : '',
          contentCount: type === NID_TYPE_NORMAL_FOLDER && typeof count === 'number' && count > 0 ? count : 0,
        });
      } catch {
        // A folder that cannot be read is left out; its siblings still show.
      }
    }
    return out;
  }

  /**
   * An item with all its properties (bodies included).
   * @param {number} nodeId
   */
  async item(nodeId) {
    const inner = await this.library();
    const node = inner._store.getOneNodeBy(nodeId);
    if (!node) throw new Error(`item ${nodeId} not found`);
    this.source.begin();
    return inner.getItemOf(node, node.getSubNode());
  }

  /**
   * The listed properties of an item, read straight from its property context
   * (MS-PST 2.3.1 heap, 2.3.2 BTH, 2.3.3 PC): the fast path of the message
   * list and its text for search. Null when the property context has a
   * layout only the library reads, so that the caller can take its path.
   * @param {number} nodeId
   * @param {Set<number>} keys
   * @returns {Promise<{getProperty: (key: number) => {value: unknown} | undefined} | null>}
   */
  async listProperties(nodeId, keys) {
    const values = await this.properties(nodeId, keys);
    if (!values) return null;
    return { getProperty: (key) => (values.has(key) ? { value: values.get(key) } : undefined) };
  }

  /**
   * The wanted properties of a node's property context, read in place,
   * values kept in subnodes included. Null when the property context has a
   * layout read only by the library.
   * @param {number} nid
   * @param {Set<number>} keys
   */
  async properties(nid, keys) {
    this.source.begin();
    const node = this.nodeBlocks(nid);
    const values = readPropertyContext(await node.data(), keys, this.source.pageSize === 4096);
    if (!values) return null;
    for (const [key, value] of values) {
      if (!(value instanceof SubnodeValue)) continue;
      const parts = await node.child(value.nid);
      if (!parts) return null;
      // A value longer than one data block comes in several (MS-PST 2.2.2.8.3.2).
      const bytes =
        parts.length === 1
          ? parts[0]
          : new Uint8Array(await new Blob(/** @type {BlobPart[]} */ (/** @type {unknown} */ (parts))).arrayBuffer());
      const resolved = propertyValue(value.type, bytes);
      if (resolved === undefined) values.delete(key);
      else values.set(key, resolved);
    }
    return values;
  }

  /**
   * A node's data blocks and those of its subnodes: read through the B-tree
   * walk's maps, or through the library's node layer where the walk did not
   * see the whole file.
   * @param {number} nid
   * @returns {{data: () => Promise<Uint8Array[]>, child: (nid: number) => Promise<Uint8Array[] | null>}}
   */
  nodeBlocks(nid) {
    if (this.layout.complete) {
      const node = this.layout.nodes.get(nid);
      if (!node) throw new Error(`node ${nid} not found`);
      return {
        data: () => this.nodes.data(node.data),
        child: async (child) => {
          const bid = await this.nodes.subnode(node.sub, child);
          return bid > 0 ? this.nodes.data(bid) : null;
        },
      };
    }
    const node = this.opened()._store.getOneNodeBy(nid);
    if (!node) throw new Error(`node ${nid} not found`);
    const subNode = /** @type {any} */ (node.getSubNode());
    /** @param {ArrayBuffer[]} blocks */
    const views = (blocks) => blocks.map((b) => new Uint8Array(b));
    return {
      data: async () => views(await subNode.getData()),
      child: async (child) => {
        const found = await subNode.getChildBy(child);
        return found ? views(await found.getData()) : null;
      },
    };
  }

  /**
   * An item with only the listed properties resolved, so that listing never
   * reads bodies or other large values.
   * @param {number} nodeId
   * @param {Set<number>} keys
   */
  async leanItem(nodeId, keys) {
    const full = await this.library();
    if (!this.lean) {
      const lean = /** @type {PstInternals} */ (
        /** @type {unknown} */ (new PSTFile(/** @type {any} */ (full._store), /** @type {any} */ (full._nodeMap)))
      );
      const resolver = full._resolver;
      lean._resolver = {
        resolveValueOf: (key, type, value, heap) =>
          keys.has(key) ? resolver.resolveValueOf(key, type, value, heap) : Promise.resolve(undefined),
      };
      this.lean = lean;
    }
    const node = full._store.getOneNodeBy(nodeId);
    if (!node) throw new Error(`item ${nodeId} not found`);
    this.source.begin();
    return this.lean.getItemOf(node, node.getSubNode());
  }
}

/**
 * The ids of every folder and search folder the B-tree walk saw.
 * @param {PstLayout} layout
 */
function folderIds(layout) {
  return [...layout.nodes.keys()].filter((nid) => (nid & 0x1f) === NID_TYPE_NORMAL_FOLDER || (nid & 0x1f) === NID_TYPE_SEARCH_FOLDER);
}

/**
 * Reads a scan's items ahead in batches: when the scan reaches a batch, the
 * next one is asked for, and the one before is let go.
 */
class ItemReadAhead {
  /**
   * @param {PstFile} file
   * @param {readonly number[]} ids
   * @param {boolean} subnodes
   */
  constructor(file, ids, subnodes) {
    this.file = file;
    this.ids = ids;
    this.subnodes = subnodes;
    /** @type {Map<number, Promise<HeldPieces>>} by batch number */
    this.batches = new Map();
  }

  /**
   * Waits until the item at `index` of the ids is read ahead.
   * @param {number} index
   */
  async reach(index) {
    if (index % ITEM_BATCH !== 0) return;
    const batch = index / ITEM_BATCH;
    const current = this.start(batch);
    this.start(batch + 1);
    this.drop(batch - 1);
    await current;
  }

  /** @param {number} batch */
  start(batch) {
    let held = this.batches.get(batch);
    if (!held && batch * ITEM_BATCH < this.ids.length) {
      held = this.file.readAhead(this.ids.slice(batch * ITEM_BATCH, (batch + 1) * ITEM_BATCH), this.subnodes);
      this.batches.set(batch, held);
    }
    return held;
  }

  /** @param {number} batch */
  drop(batch) {
    const held = this.batches.get(batch);
    if (!held) return;
    this.batches.delete(batch);
    held.then((pieces) => this.file.release(pieces));
  }

  /** Lets go of everything still read ahead. */
  close() {
    for (const batch of [...this.batches.keys()]) this.drop(batch);
  }
}
