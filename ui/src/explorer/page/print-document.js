// @ts-check
// One printable document of one or more prepared messages, for the print
// window. Everything taken from mail is escaped, or is body HTML that went
// through the sanitiser; the document's own policy forbids scripts and
// outside loads before any mail text comes.
import { escapeHtml } from './message-format.js';

/** Messages in one printout. */
export const PRINT_LIMIT = 50;
/** The policy of a printed document. */
export const PRINT_POLICY = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

/**
 * @typedef {{subject: string, headerLines: Array<[string, string]>, attachments: Array<[string, string]>,
 *   attachmentsLabel: string, bodyStyles: string, bodyHtml: string}} PrintedMessage
 */

/** Print styles: page margins, text size, a page per message. */
const PRINT_STYLE =
  `@page{margin:15mm 14mm}html{color-scheme:light}body{font:11.5pt/1.45 system-ui,sans-serif;color:#000;background:#fff;margin:0}` +
  `.qb-msg{break-before:page}.qb-msg:first-child{break-before:auto}.qb-head{break-inside:avoid;break-after:avoid;border-bottom:1px solid #999;margin-bottom:10px;padding-bottom:6px}` +
  `.qb-head h1{font-size:15pt;margin:0 0 6px}.qb-head table{border-collapse:collapse}.qb-head th{text-align:left;padding:0 10px 0 0;vertical-align:top;font-weight:600}` +
  `.qb-body{overflow-wrap:anywhere}.qb-body img,.qb-body table{max-width:100%!important}.qb-body pre{white-space:pre-wrap}.qb-att{font-size:10pt;color:#333}`;

/**
 * @param {{title: string, lang: string, messages: PrintedMessage[], shadow: boolean}} input
 *   shadow: each body in its own declarative shadow tree; else its styles are left out
 */
export function buildPrintDocument({ title, lang, messages, shadow }) {
  const parts = messages.map((m) => {
    const rows = m.headerLines.map(([label, value]) => `<tr><th>${escapeHtml(label)}</th><td>${escapeHtml(value)}</td></tr>`).join('');
    const attachments = m.attachments.length
      ? `<p class="qb-att"><b>${escapeHtml(m.attachmentsLabel)}:</b> ${m.attachments.map(([name, size]) => `${escapeHtml(name)} (${escapeHtml(size)})`).join(', ')}</p>`
      : '';
    const body = shadow
      ? `<div class="qb-body"><template shadowrootmode="open"><style>:host{display:block}img,table{max-width:100%!important}pre{white-space:pre-wrap}</style>${m.bodyStyles}${m.bodyHtml}</template></div>`
      : `<div class="qb-body">${m.bodyHtml}</div>`;
    return `<article class="qb-msg"><header class="qb-head"><h1>${escapeHtml(m.subject)}</h1><table>${rows}</table>${attachments}</header>${body}</article>`;
  });
  return (
    `<!doctype html><html lang="${escapeHtml(lang)}"><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="${PRINT_POLICY}"><meta name="referrer" content="no-referrer">` +
    `<title>${escapeHtml(title)}</title><style>${PRINT_STYLE}</style></head><body>${parts.join('')}</body></html>`
  );
}

/**
 * The messages to print from the marks: the folders in order, each in the
 * current sort, keeping marked ids until the limit.
 * @param {Array<Array<number | string>>} orderedIds ids per folder in list order
 * @param {Set<number>} marked
 * @returns {{ids: number[], more: boolean}}
 */
export function markedInOrder(orderedIds, marked) {
  const ids = [];
  const seen = new Set();
  let total = 0;
  for (const list of orderedIds) {
    for (const raw of list) {
      const id = Number(raw);
      if (!marked.has(id) || seen.has(id)) continue;
      seen.add(id);
      total++;
      if (ids.length < PRINT_LIMIT) ids.push(id);
    }
  }
  return { ids, more: total > PRINT_LIMIT };
}
