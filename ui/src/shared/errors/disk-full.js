// @ts-check
// Recognising a full drive in an error text and reading the free bytes it
// reports, whichever way the failing layer wrote them.

const DISK_FULL_CODE = 'DISK_FULL:';
const DISK_FULL_PATTERN = /no space left on device|not enough space on the disk|\(os error (?:28|112)\)|\bENOSPC\b/i;
// The system's error number is part of the cause, never an amount of bytes.
const OS_ERROR_NUMBER = /\(os error \d+\)/gi;

/** Ways the free bytes are written, tried in order; each gives the digits or nothing. */
const FREE_BYTE_READERS = [
  (/** @type {string} */ rest) => /\|(\d+)$/.exec(rest)?.[1],
  (/** @type {string} */ rest) => [...rest.matchAll(/(\d+)\s*(?:bytes|byte|b)\b/gi)].at(-1)?.[1],
  (/** @type {string} */ rest) => /free\D{0,16}(\d+)/i.exec(rest)?.[1],
  (/** @type {string} */ rest) => /(\d+)\)?\s*$/.exec(rest)?.[1],
];

/**
 * @param {string} text
 * @returns {boolean}
 */
export function isDiskFull(text) {
  return text.includes(DISK_FULL_CODE) || DISK_FULL_PATTERN.test(text);
}

/**
 * The free bytes the text reports, or 0 when it names none.
 * @param {string} text
 * @returns {number}
 */
export function freeBytesOf(text) {
  const marker = text.indexOf(DISK_FULL_CODE);
  const rest = (marker >= 0 ? text.slice(marker + DISK_FULL_CODE.length) : text).replace(OS_ERROR_NUMBER, '');
  for (const read of FREE_BYTE_READERS) {
    const digits = read(rest);
    if (digits !== undefined) return Number(digits);
  }
  return 0;
}
