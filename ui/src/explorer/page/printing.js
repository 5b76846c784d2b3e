// @ts-check
// Printing one message or up to 50 marked ones: loaded three at a time,
// bodies prepared once and kept within a character budget, one document
// handed to the print window, which answers "print-ready".
import { text } from '../../shared/i18n/lookup.js';
import { prepareMailHtml } from './mail-html.js';
import { binarySize, escapeHtml, messageDate, personsText } from './message-format.js';
import { buildPrintDocument } from './print-document.js';

/** @typedef {import('../engine/reader-interface.js').LoadedMessage} LoadedMessage */
/** @typedef {import('./print-document.js').PrintedMessage} PrintedMessage */

/** Messages loaded at once. */
export const PRINT_PARALLEL = 3;
/** Characters of prepared body HTML kept. */
export const PRINT_CACHE_CHARS = 40_000_000;
/** How long the print window may take to answer (ms). */
export const PRINT_READY_WAIT_MS = 15_000;

/** Prepared bodies, least recently used dropped first. */
export function createBodyCache(budget = PRINT_CACHE_CHARS) {
  /** @type {Map<number, {styles: string, html: string}>} */
  const entries = new Map();
  let used = 0;
  return {
    /** @param {number} id */
    get(id) {
      const hit = entries.get(id);
      if (hit) {
        entries.delete(id);
        entries.set(id, hit);
      }
      return hit;
    },
    /** @param {number} id @param {{styles: string, html: string}} body */
    set(id, body) {
      const size = body.styles.length + body.html.length;
      if (size > budget || entries.has(id)) return;
      entries.set(id, body);
      used += size;
      for (const [key, old] of entries) {
        if (used <= budget) break;
        entries.delete(key);
        used -= old.styles.length + old.html.length;
      }
    },
    clear() {
      entries.clear();
      used = 0;
    },
  };
}

/**
 * The header lines of a message in the page language.
 * @param {LoadedMessage} m
 * @param {string} locale
 * @returns {Array<[string, string]>}
 */
export function headerLines(m, locale) {
  /** @type {Array<[string, string]>} */
  const lines = [[text('viewer.from', locale), personsText(m.fromList) || text('viewer.unknownSender', locale)]];
  const to = personsText(m.toList);
  const cc = personsText(m.ccList);
  if (to) lines.push([text('viewer.to', locale), to]);
  if (cc) lines.push([text('viewer.cc', locale), cc]);
  lines.push([text('viewer.date', locale), messageDate(m.header.date, locale)]);
  return lines;
}

/**
 * The body of a message for a printout.
 * @param {import('./mail-html.js').Purifier} purify
 * @param {LoadedMessage} m
 * @param {string} locale
 */
export function printBody(purify, m, locale) {
  if (m.html) {
    const prepared = prepareMailHtml(purify, m.html, { attachments: m.attachments, allowRemote: false, lang: locale });
    return { styles: prepared.styles, html: prepared.body };
  }
  if (m.text) {
    const note = m.bodyNote === 'rtf' ? 'viewer.rtfOnlyNote' : m.bodyNote === 'preview' ? 'viewer.previewOnlyNote' : '';
    const lead = note ? `<p><i>${escapeHtml(text(note, locale))}</i></p>` : '';
    return { styles: '', html: `${lead}<div style="white-space:pre-wrap">${escapeHtml(m.text)}</div>` };
  }
  return { styles: '', html: `<p>${escapeHtml(text('viewer.noContent', locale))}</p>` };
}

/**
 * @param {{ids: number[], load: (id: number) => Promise<LoadedMessage>, purify: import('./mail-html.js').Purifier,
 *   cache: ReturnType<typeof createBodyCache>, locale: string, shadow: boolean,
 *   invoke: (name: string, args: unknown) => Promise<unknown>,
 *   listen: (event: string, handler: () => void) => () => void,
 *   progress?: (done: number, total: number) => void, cancelled?: () => boolean}} input
 * @returns {Promise<{printed: number, skipped: number, cancelled: boolean}>}
 */
export async function printMessages(input) {
  const { ids, locale } = input;
  /** @type {Array<PrintedMessage | null>} */
  const prepared = new Array(ids.length).fill(null);
  let done = 0;
  let next = 0;
  const worker = async () => {
    while (next < ids.length) {
      if (input.cancelled?.()) return;
      const index = next++;
      const id = ids[index];
      try {
        const m = await input.load(id);
        let body = input.cache.get(id);
        if (!body) {
          body = printBody(input.purify, m, locale);
          input.cache.set(id, body);
        }
        prepared[index] = {
          subject: m.header.subject || text('viewer.noSubject', locale),
          headerLines: headerLines(m, locale),
          attachments: m.attachments.filter((a) => !a.inline).map((a) => [a.name, binarySize(a.size, locale)]),
          attachmentsLabel: text('viewer.attachments', locale),
          bodyStyles: input.shadow ? body.styles : '',
          bodyHtml: body.html,
        };
      } catch {
        // Left out and counted below.
      }
      done++;
      input.progress?.(done, ids.length);
    }
  };
  await Promise.all(Array.from({ length: Math.min(PRINT_PARALLEL, ids.length) }, worker));
  if (input.cancelled?.()) return { printed: 0, skipped: 0, cancelled: true };
  const messages = /** @type {PrintedMessage[]} */ (prepared.filter(Boolean));
  const skipped = ids.length - messages.length;
  if (messages.length === 0) return { printed: 0, skipped, cancelled: false };
  const title = messages.length === 1 ? messages[0].subject : text('viewer.printTitle', locale, { count: messages.length });
  const html = buildPrintDocument({ title, lang: locale, messages, shadow: input.shadow });
  /** @type {() => void} */
  let ready = () => {};
  const arrived = new Promise((resolve) => {
    ready = () => resolve(undefined);
  });
  const stop = input.listen('print-ready', () => ready());
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let timer;
  try {
    await input.invoke('print_document', { html, title });
    await Promise.race([
      arrived,
      new Promise((resolve) => {
        timer = setTimeout(resolve, PRINT_READY_WAIT_MS);
      }),
    ]);
  } finally {
    clearTimeout(timer);
    stop();
  }
  return { printed: messages.length, skipped, cancelled: false };
}
