// @ts-check
// EML files: one Internet message (RFC 5322, MIME) per file. The list needs
// only the head, read from the first 64 KiB. A message saved out of an MBOX
// file may still begin with its separator line ("From sender date"), which
// is not part of the message: such a file is read as its MBOX entry would be.
import { headEnd, listHeaderFromBytes } from '../engine/mail-header.js';
import { cutSource, loadMimeMessage } from '../engine/mime-message.js';
import { SEPARATOR_BYTES, isSeparatorLine, readStoredMessage, readStoredSource } from './mbox.js';

/** Bytes of an EML file read for its list header. */
export const EML_HEAD_WINDOW = 64 * 1024;

/**
 * Opens an EML file as a mail reader with a single message.
 * @type {import('../engine/reader-interface.js').OpenReader}
 */
export async function openEml(file) {
  const separated = isSeparatorLine(await file.read(0, Math.min(file.size, SEPARATOR_BYTES)), 0);
  return {
    async scan(callbacks, options) {
      const bytes = await file.read(0, Math.min(file.size, EML_HEAD_WINDOW));
      if (options.cancelled()) return;
      const lineEnd = bytes.indexOf(0x0a);
      const start = !separated ? 0 : lineEnd < 0 ? bytes.length : lineEnd + 1;
      const head = listHeaderFromBytes(bytes.subarray(start, headEnd(bytes, start, bytes.length)));
      callbacks.message({ folderKey: null, ...head, size: file.size, ref: null });
      callbacks.progress(1);
    },
    async load(_ref, header) {
      const bytes = separated ? await readStoredMessage(file, 0, file.size) : await file.read(0, file.size);
      return loadMimeMessage(bytes, header);
    },
    async raw(_ref, _header, maxBytes) {
      if (separated) return readStoredSource(file, 0, file.size, maxBytes);
      return cutSource(await file.read(0, Math.min(file.size, maxBytes + 4)), maxBytes);
    },
    dispose() {},
  };
}
