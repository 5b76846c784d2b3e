// @ts-check
// Entry of the explorer's parse worker: the worker core wired to the page's
// messages and to the readers of each format.
import { createWorkerCore } from '../engine/worker-core.js';
import { openEml } from '../formats/eml.js';
import { openMbox } from '../formats/mbox.js';
import { openMsg } from '../formats/msg.js';
import { openPstReader } from '../outlook/pst-reader.js';
import { isOlmArchive, openOlmReader } from '../olm/olm-reader.js';

/** @type {any} */
const scope = globalThis;

const core = createWorkerCore({
  post: (message, transfer) => scope.postMessage(message, transfer ?? []),
  openers: { eml: openEml, mbox: openMbox, msg: openMsg, pst: openPstReader, ost: openPstReader, olm: openOlmReader },
  isOlmZip: isOlmArchive,
});

scope.onmessage = (/** @type {MessageEvent} */ event) => {
  core.handle(event.data);
};

// A promise a reader forgot to await must not take the worker down.
scope.onunhandledrejection = (/** @type {PromiseRejectionEvent} */ event) => event.preventDefault();
