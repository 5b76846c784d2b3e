// @ts-check
// Checks the compound-file structure (MS-CFB) of an MSG file before the MSG
// library walks it. That library follows sector chains and directory links
// as they are written, so a chain that loops, a sibling link that points
// back or a sector number past the end would make it spin forever or read
// garbage. Here every chain and link it will follow is walked once, bounded,
// and a file that does not hold together is refused.

const SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const END_OF_CHAIN = -2;
const NO_STREAM = -1;
const HEADER_FAT_ENTRIES = 109;
const DIRECTORY_ENTRY = 128;
const MINI_SECTOR = 64;
/** Streams below this size live in the mini stream. */
const MINI_CUTOFF = 4096;
const TYPE_STORAGE = 1;
const TYPE_STREAM = 2;
const TYPE_ROOT = 5;

/** Text of the error for a compound file that does not hold together. */
export const DAMAGED_MSG_TEXT = 'This MSG file is damaged';

/** @param {string} detail */
function damaged(detail) {
  return new Error(`${DAMAGED_MSG_TEXT} (${detail})`);
}

/**
 * Throws when the compound file cannot be read safely.
 * @param {Uint8Array} bytes
 */
export function checkCompoundFile(bytes) {
  if (bytes.length < 512 || !SIGNATURE.every((b, i) => bytes[i] === b)) throw damaged('no compound file');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const int = (/** @type {number} */ at) => (at + 4 <= bytes.length ? view.getInt32(at, true) : END_OF_CHAIN);
  const sectorSize = bytes[30] === 12 ? 4096 : 512;
  const sectors = Math.floor((bytes.length - sectorSize) / sectorSize);
  if (sectors <= 0) throw damaged('no sectors');
  const offsetOf = (/** @type {number} */ sector) => (sector + 1) * sectorSize;
  const perSector = sectorSize / 4;
  const inRange = (/** @type {number} */ sector) => Number.isInteger(sector) && sector >= 0 && sector < sectors;

  const fatCount = int(0x2c);
  const directoryStart = int(0x30);
  const miniFatStart = int(0x3c);
  const miniFatCount = int(0x40);
  const difatStart = int(0x44);
  const difatCount = int(0x48);
  if (fatCount < 0 || fatCount > sectors || difatCount < 0 || difatCount > sectors) throw damaged('bad counts');

  /** @type {number[]} */
  const fatSectors = [];
  for (let i = 0; i < Math.min(fatCount, HEADER_FAT_ENTRIES); i++) fatSectors.push(int(0x4c + 4 * i));
  let remaining = fatCount - fatSectors.length;
  let difat = difatStart;
  const seenDifat = new Set();
  for (let i = 0; i < difatCount && remaining > 0; i++) {
    if (!inRange(difat) || seenDifat.has(difat)) throw damaged('bad DIFAT chain');
    seenDifat.add(difat);
    const take = Math.min(remaining, perSector - 1);
    let j = 0;
    for (; j < take; j++) {
      const entry = int(offsetOf(difat) + 4 * j);
      if (entry === NO_STREAM || entry === END_OF_CHAIN) break;
      fatSectors.push(entry);
    }
    remaining -= take;
    if (j < take) break;
    difat = int(offsetOf(difat) + 4 * (perSector - 1));
    if (difat === NO_STREAM || difat === END_OF_CHAIN) break;
  }
  for (const sector of fatSectors) if (!inRange(sector)) throw damaged('FAT sector out of range');

  /** @param {number} sector */
  const nextSector = (sector) => {
    const fatSector = fatSectors[Math.floor(sector / perSector)];
    return fatSector === undefined ? END_OF_CHAIN : int(offsetOf(fatSector) + 4 * (sector % perSector));
  };

  /**
   * The sectors of a chain; throws on loops and sectors past the end.
   * @param {number} start
   * @param {string} what
   * @param {number} [most] stop after this many sectors
   */
  const chain = (start, what, most = Infinity) => {
    /** @type {number[]} */
    const out = [];
    const seen = new Set();
    let sector = start;
    while (sector !== END_OF_CHAIN && out.length < most) {
      if (!inRange(sector)) throw damaged(`${what} points past the end`);
      if (seen.has(sector)) throw damaged(`${what} loops`);
      seen.add(sector);
      out.push(sector);
      sector = nextSector(sector);
    }
    return out;
  };

  const directory = chain(directoryStart, 'directory');
  const entryCount = (directory.length * sectorSize) / DIRECTORY_ENTRY;
  /** @param {number} index */
  const entryAt = (index) => {
    const sector = directory[Math.floor((index * DIRECTORY_ENTRY) / sectorSize)];
    const at = offsetOf(sector) + ((index * DIRECTORY_ENTRY) % sectorSize);
    return {
      type: bytes[at + 66],
      left: int(at + 68),
      right: int(at + 72),
      child: int(at + 76),
      start: int(at + 116),
      size: int(at + 120),
    };
  };
  const root = entryAt(0);
  if (root.type !== TYPE_ROOT) throw damaged('no root entry');

  /** @type {number[]} */
  let miniFatSectors = [];
  if (miniFatStart > 0 && miniFatStart !== END_OF_CHAIN) miniFatSectors = chain(miniFatStart, 'mini FAT', Math.max(0, miniFatCount));
  const miniStream = root.start === END_OF_CHAIN ? [] : chain(root.start, 'mini stream');
  const miniSectors = (miniStream.length * sectorSize) / MINI_SECTOR;
  /** @param {number} sector */
  const nextMini = (sector) => {
    const fatSector = miniFatSectors[Math.floor(sector / perSector)];
    return fatSector === undefined ? END_OF_CHAIN : int(offsetOf(fatSector) + 4 * (sector % perSector));
  };

  /** @param {number} start @param {number} size */
  const checkMiniChain = (start, size) => {
    const seen = new Set();
    let sector = start;
    let count = 0;
    const needed = Math.ceil(size / MINI_SECTOR);
    while (sector !== END_OF_CHAIN && count < needed) {
      if (!Number.isInteger(sector) || sector < 0 || sector >= miniSectors) throw damaged('mini chain points past the end');
      if (seen.has(sector)) throw damaged('mini chain loops');
      seen.add(sector);
      count++;
      sector = nextMini(sector);
    }
    if (count < needed) throw damaged('stream cut short');
    // The library follows the chain to its end, not just to the size.
    while (sector !== END_OF_CHAIN) {
      if (seen.has(sector) || seen.size > miniSectors) throw damaged('mini chain loops');
      seen.add(sector);
      sector = nextMini(sector);
    }
  };

  // Walk the directory tree as the library does, every entry at most once.
  const visited = new Set([0]);
  /** @type {number[]} */
  const stack = [];
  /** @param {number} index */
  const visit = (index) => {
    if (index === NO_STREAM) return;
    if (!Number.isInteger(index) || index < 0 || index >= entryCount) throw damaged('directory link out of range');
    if (visited.has(index)) throw damaged('directory links loop');
    visited.add(index);
    stack.push(index);
  };
  visit(root.child);
  while (stack.length > 0) {
    const entry = entryAt(/** @type {number} */ (stack.pop()));
    visit(entry.left);
    visit(entry.right);
    if (entry.type === TYPE_STORAGE) visit(entry.child);
    if (entry.type !== TYPE_STREAM || entry.size === 0) continue;
    if (entry.size < 0 || entry.size > bytes.length) throw damaged('stream larger than the file');
    if (entry.size < MINI_CUTOFF) checkMiniChain(entry.start, entry.size);
    else if (chain(entry.start, 'stream', Math.ceil(entry.size / sectorSize)).length < Math.ceil(entry.size / sectorSize)) {
      throw damaged('stream cut short');
    }
  }
}
