// @ts-check
// How much disk space a local job needs: the mail of this run, room for a
// ZIP or encrypted archive made next to the files, 5 % slack and 50 MiB.

/** Fixed room on top of every estimate. */
const SPARE_BYTES = 52_428_800;

/** @typedef {{needBytes: number, reason: 'zip' | 'encrypted' | null, fits: boolean | null}} SpaceNeed */

/**
 * @param {number} runBytes what this run downloads
 * @param {string} packaging "none", "zip" or "encrypted"
 * @param {number | null | undefined} freeBytes free space, unknown when null or absent
 * @param {number} allBytes the whole export, which an archive packs
 * @returns {SpaceNeed}
 */
export function spaceNeed(runBytes, packaging, freeBytes, allBytes) {
  const packs = packaging === 'zip' || packaging === 'encrypted';
  const extra = packs ? Math.max(allBytes, runBytes) : 0;
  const needBytes = Math.ceil(1.05 * (runBytes + extra)) + SPARE_BYTES;
  const known = typeof freeBytes === 'number' && Number.isFinite(freeBytes);
  return {
    needBytes,
    reason: packs ? /** @type {'zip' | 'encrypted'} */ (packaging) : null,
    fits: known ? needBytes <= /** @type {number} */ (freeBytes) : null,
  };
}

/**
 * The bytes of this run: for an incremental export only the new share.
 * @param {number} allBytes
 * @param {{incremental: boolean, newMessages?: number | null, totalMessages?: number | null}} counts
 * @returns {number}
 */
export function runBytesOf(allBytes, { incremental, newMessages, totalMessages }) {
  const total = Number(totalMessages) || 0;
  if (!incremental || total <= 0) return allBytes;
  return Math.ceil((allBytes * Math.min(Number(newMessages) || 0, total)) / total);
}
