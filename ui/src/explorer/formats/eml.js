// @ts-check
// EML files: one Internet message (RFC 5322, MIME) per file. The list needs
// only the head, read from the first 64 KiB.
import { headEnd, listHeaderFromBytes } from '../engine/mail-header.js';
import { cutSource, loadMimeMessage } from '../engine/mime-message.js';

/** Bytes of an EML file read for its list header. */
export const EML_HEAD_WINDOW = 64 * 1024;

/**
 * Opens an EML file as a mail reader with a single message.
 * @type {import('../engine/reader-interface.js').OpenReader}
 */
export async function openEml(file) {
  return {
    async scan(callbacks, options) {
      const bytes = await file.read(0, Math.min(file.size, EML_HEAD_WINDOW));
      if (options.cancelled()) return;
      const head = listHeaderFromBytes(bytes.subarray(0, headEnd(bytes, 0, bytes.length)));
      callbacks.message({ folderKey: null, ...head, size: file.size, ref: null });
      callbacks.progress(1);
    },
    async load(_ref, header) {
      return loadMimeMessage(await file.read(0, file.size), header);
    },
    async raw(_ref, _header, maxBytes) {
      return cutSource(await file.read(0, Math.min(file.size, maxBytes + 4)), maxBytes);
    },
    dispose() {},
  };
}
