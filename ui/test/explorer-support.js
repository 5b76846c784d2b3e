// Test helpers for the explorer engine: the page's file source and the
// worker core joined in one process, with a fake native `explorer_read`
// that answers from files held in memory (or made up on the fly).
import { createFileSource } from '../src/explorer/engine/file-source.js';
import { createWorkerCore } from '../src/explorer/engine/worker-core.js';
import { openEml } from '../src/explorer/formats/eml.js';
import { openMbox } from '../src/explorer/formats/mbox.js';
import { openMsg } from '../src/explorer/formats/msg.js';
import { openPstReader } from '../src/explorer/outlook/pst-reader.js';
import { isOlmArchive, openOlmReader } from '../src/explorer/olm/olm-reader.js';

export const enc = new TextEncoder();

/** The readers the worker gets in these tests. */
export const testOpeners = { eml: openEml, mbox: openMbox, msg: openMsg, pst: openPstReader, ost: openPstReader, olm: openOlmReader };

/**
 * @param {Record<string, Uint8Array | {size: number, read: (offset: number, len: number) => Uint8Array}>} files
 * @param {{openers?: object, ignore?: string[], clearTimeoutMs?: number, readTimeoutMs?: number,
 *   invoke?: (name: string, args: object) => Promise<unknown>}} [options]
 */
export function connect(files, options = {}) {
  const reads = [];
  const workers = [];
  const createWorker = () => {
    const worker = {
      onmessage: null,
      onerror: null,
      terminated: false,
      postMessage(message) {
        if (options.ignore?.includes(message.op)) return;
        setImmediate(() => {
          if (!worker.terminated) core.handle(message);
        });
      },
      terminate() {
        worker.terminated = true;
      },
    };
    const core = createWorkerCore({
      post: (message) => setImmediate(() => worker.onmessage?.({ data: message })),
      openers: options.openers ?? testOpeners,
      isOlmZip: isOlmArchive,
    });
    worker.core = core;
    workers.push(worker);
    return worker;
  };
  const invoke =
    options.invoke ??
    (async (name, args) => {
      if (name !== 'explorer_read') throw new Error('NOT_ALLOWED');
      reads.push(args);
      const file = files[args.path];
      if (!file) throw new Error('NOT_FOUND');
      if (file instanceof Uint8Array) return file.slice(args.offset, args.offset + args.len).buffer;
      const len = Math.max(0, Math.min(args.len, file.size - args.offset));
      return file.read(args.offset, len).buffer;
    });
  const source = createFileSource({ invoke, createWorker, clearTimeoutMs: options.clearTimeoutMs, readTimeoutMs: options.readTimeoutMs });
  /** Adds a file by its path, named after its last part. */
  const add = (path, extra = {}) => {
    const file = files[path];
    const size = file instanceof Uint8Array ? file.length : file.size;
    return source.addFile({ path, name: path.split('/').pop(), size, ...extra });
  };
  /** Resolves once the status says the text index has caught up. */
  const textDone = async () => {
    for (let i = 0; i < 500; i++) {
      await new Promise((resolve) => setTimeout(resolve, 10));
      const status = workers.at(-1).core.status();
      if (status.textProgress === 1 && status.indexProgress === 1) return;
    }
    throw new Error('text index never caught up');
  };
  return { source, reads, workers, add, textDone };
}

/**
 * An MBOX text from messages given as {from, to, subject, date, body}.
 * @param {Array<{from?: string, to?: string, subject?: string, date?: string, body?: string, extra?: string}>} messages
 */
export function mboxOf(messages) {
  return messages
    .map((m, i) =>
      [
        `From sender${i}@example.com Mon Jan  1 00:00:00 2024`,
        `From: ${m.from ?? `sender${i}@example.com`}`,
        ...(m.to ? [`To: ${m.to}`] : []),
        `Subject: ${m.subject ?? ''}`,
        ...(m.date ? [`Date: ${m.date}`] : []),
        ...(m.extra ? [m.extra] : []),
        '',
        m.body ?? '',
        '',
      ].join('\n'),
    )
    .join('');
}
