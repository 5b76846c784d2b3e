// @ts-check
// Compressed RTF as Outlook stores it (MS-OXRTFCP): a 16-byte header, then
// either the bytes as they are (MELA) or an LZ77 stream (LZFu) over a
// 4,096-byte ring dictionary pre-filled with a fixed RTF preamble.

/** Type word of an uncompressed body ("MELA"). */
const TYPE_UNCOMPRESSED = 0x414c454d;
/** Type word of a compressed body ("LZFu"). */
const TYPE_COMPRESSED = 0x75465a4c;
/** Size of the ring dictionary. */
const DICTIONARY_SIZE = 4096;
/** The text the dictionary starts with; its length (207) is the first write position. */
const INITIAL_DICTIONARY =
  '{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx';

/**
 * Unpacks a compressed RTF property into its RTF bytes; null when the input is
 * not one (too short, unknown type). The output stops at the raw size the
 * header declares and never grows past nine times the input, so a forged
 * header cannot make it allocate more than the data can hold.
 * @param {Uint8Array} input
 * @returns {Uint8Array | null}
 */
export function decompressRtf(input) {
  if (!input || input.length < 16) return null;
  const view = new DataView(input.buffer, input.byteOffset, input.byteLength);
  const rawSize = view.getUint32(4, true);
  const type = view.getUint32(8, true);
  if (type === TYPE_UNCOMPRESSED) return input.slice(16, 16 + rawSize);
  if (type !== TYPE_COMPRESSED) return null;
  const limit = Math.min(rawSize, input.length * 9);
  const out = new Uint8Array(limit);
  const dictionary = new Uint8Array(DICTIONARY_SIZE);
  for (let i = 0; i < INITIAL_DICTIONARY.length; i++) dictionary[i] = INITIAL_DICTIONARY.charCodeAt(i);
  let write = INITIAL_DICTIONARY.length;
  let produced = 0;
  let pos = 16;
  while (pos < input.length && produced < limit) {
    const control = input[pos++];
    for (let bit = 0; bit < 8 && produced < limit; bit++) {
      if ((control & (1 << bit)) === 0) {
        if (pos >= input.length) return out.slice(0, produced);
        const byte = input[pos++];
        out[produced++] = byte;
        dictionary[write] = byte;
        write = (write + 1) % DICTIONARY_SIZE;
        continue;
      }
      if (pos + 1 >= input.length) return out.slice(0, produced);
      const word = (input[pos] << 8) | input[pos + 1];
      pos += 2;
      const offset = word >> 4;
      const length = (word & 0x0f) + 2;
      // A reference to the current write position marks the end of the data.
      if (offset === write) return out.slice(0, produced);
      for (let i = 0; i < length && produced < limit; i++) {
        const byte = dictionary[(offset + i) % DICTIONARY_SIZE];
        out[produced++] = byte;
        dictionary[write] = byte;
        write = (write + 1) % DICTIONARY_SIZE;
      }
    }
  }
  return out.slice(0, produced);
}

/**
 * The RTF text of a compressed RTF property, read as Latin-1; empty when there
 * is none.
 * @param {Uint8Array | null | undefined} input
 */
export function compressedRtfToString(input) {
  const bytes = input ? decompressRtf(input) : null;
  if (!bytes) return '';
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return text;
}
