// @ts-check
// The print window's page: shows the HTML document handed over by
// `print_document` in place of its own content, with a small toolbar on top
// (hidden when printing) to print or save it as PDF, or to close the window.
// It keeps its own texts: the main page's dictionary is not loaded here.

/** @typedef {{print: string, close: string, loading: string, nothing: string, toolbar: string}} PrintTexts */
/** @typedef {{html: string, title: string}} PrintDocument */

/** @type {Record<string, PrintTexts>} */
export const PRINT_TEXTS = {
  de: {
    print: 'Drucken / Als PDF sichern',
    close: 'Schließen',
    loading: 'Dokument wird geladen …',
    nothing: 'Es gibt nichts zu drucken. Schließe dieses Fenster und versuche es noch einmal.',
    toolbar: 'Druckvorschau',
  },
  en: {
    print: 'Print / Save as PDF',
    close: 'Close',
    loading: 'Loading document …',
    nothing: 'There is nothing to print. Close this window and try again.',
    toolbar: 'Print preview',
  },
  fr: {
    print: 'Imprimer / Enregistrer en PDF',
    close: 'Fermer',
    loading: 'Chargement du document …',
    nothing: 'Il n’y a rien à imprimer. Fermez cette fenêtre et réessayez.',
    toolbar: 'Aperçu avant impression',
  },
  es: {
    print: 'Imprimir / Guardar como PDF',
    close: 'Cerrar',
    loading: 'Cargando el documento …',
    nothing: 'No hay nada que imprimir. Cierra esta ventana e inténtalo de nuevo.',
    toolbar: 'Vista previa de impresión',
  },
  tr: {
    print: 'Yazdır / PDF olarak kaydet',
    close: 'Kapat',
    loading: 'Belge yükleniyor …',
    nothing: 'Yazdırılacak bir şey yok. Bu pencereyi kapatın ve tekrar deneyin.',
    toolbar: 'Baskı önizlemesi',
  },
  zh: {
    print: '打印 / 另存为 PDF',
    close: '关闭',
    loading: '正在加载文档 …',
    nothing: '没有可打印的内容。请关闭此窗口后重试。',
    toolbar: '打印预览',
  },
};

const SETTINGS_KEY = 'quillbox_settings';
const FALLBACK_TITLE = 'Quillbox';
const SYSTEM_FONT = 'system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif';

/** The toolbar's style sheet, put into every document the page shows. */
export const PRINT_BAR_STYLE = `
.qb-print-bar { position: sticky; top: 0; z-index: 2147483647; display: flex; flex-wrap: wrap; justify-content: flex-end;
  gap: 8px; padding: 10px 14px; border-bottom: 1px solid #d1d5db; background: #f3f4f6; color: #111827;
  font: 14px/1.2 ${SYSTEM_FONT}; }
.qb-print-bar button { min-height: 40px; padding: 0 18px; border: 1px solid #6b7280; border-radius: 8px; background: #fff;
  color: #111827; font: inherit; font-weight: 600; cursor: pointer; }
.qb-print-bar button:hover { background: #e5e7eb; }
.qb-print-bar button.qb-print-primary { border-color: #1d4ed8; background: #2563eb; color: #fff; }
.qb-print-bar button.qb-print-primary:hover { background: #1d4ed8; }
.qb-print-bar button:focus-visible { outline: 3px solid #1d4ed8; outline-offset: 2px; }
#print-status { margin: 0; padding: 24px; color: #374151; font: 15px/1.5 ${SYSTEM_FONT}; }
@media print { .qb-print-bar, #print-status { display: none !important; } }
`;

/**
 * One of the page's languages from the first two letters of `value`, lower-cased.
 * @param {unknown} value
 * @returns {string | null}
 */
function languageOf(value) {
  if (typeof value !== 'string') return null;
  const code = value.slice(0, 2).toLowerCase();
  return Object.hasOwn(PRINT_TEXTS, code) ? code : null;
}

/**
 * @param {Storage | null} storage
 * @returns {unknown} the stored locale, or undefined
 */
function storedLocale(storage) {
  try {
    const settings = JSON.parse(storage?.getItem(SETTINGS_KEY) ?? 'null');
    return settings && typeof settings === 'object' ? settings.locale : undefined;
  } catch {
    return undefined;
  }
}

/**
 * The page's language: the address's "lang" parameter, else the locale of
 * the stored settings, else the browser's language, each when it names one
 * of the six languages; else English.
 * @param {{search: string, storage: Storage | null, browserLanguage: string | undefined}} source
 */
export function printLanguage({ search, storage, browserLanguage }) {
  return languageOf(new URLSearchParams(search).get('lang')) ?? languageOf(storedLocale(storage)) ?? languageOf(browserLanguage) ?? 'en';
}

/**
 * The document of a take's answer; anything but an object with a text
 * `html` is no document. A missing or non-text title counts as empty.
 * @param {unknown} answer
 * @returns {PrintDocument | null}
 */
export function readPrintDocument(answer) {
  if (!answer || typeof answer !== 'object') return null;
  const { html, title } = /** @type {Record<string, unknown>} */ (answer);
  if (typeof html !== 'string') return null;
  return { html, title: typeof title === 'string' ? title : '' };
}

/**
 * The document's HTML with each of its own content-security policies given
 * `connect-src 'self'` where it names no connect-src. Such a policy (as a
 * mail print's "default-src 'none'") would otherwise also close this page's
 * command channel, which the page needs for the next document, to print and
 * to close; the document itself may run no script, so it gains nothing.
 * @param {string} html
 * @returns {string}
 */
export function keepChannelOpen(html) {
  if (!/content-security-policy/i.test(html)) return html;
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  let changed = false;
  for (const meta of parsed.querySelectorAll('meta[http-equiv]')) {
    if (meta.getAttribute('http-equiv')?.trim().toLowerCase() !== 'content-security-policy') continue;
    const policy = meta.getAttribute('content') ?? '';
    const names = policy.split(';').map((directive) => directive.trim().split(/\s+/)[0].toLowerCase());
    if (names.includes('connect-src')) continue;
    meta.setAttribute('content', `${policy.replace(/[;\s]*$/, '')}; connect-src 'self'`);
    changed = true;
  }
  if (!changed) return html;
  const doctype = parsed.doctype ? `<!doctype ${parsed.doctype.name}>` : '';
  return doctype + parsed.documentElement.outerHTML;
}

/**
 * Runs `action` after the current event has been handled; its failure is ignored.
 * @param {() => unknown} action
 */
function later(action) {
  setTimeout(() => {
    try {
      Promise.resolve(action()).catch(() => {});
    } catch {
      // ignored: nothing to tell the user here
    }
  }, 0);
}

/**
 * Adds the style sheet and the toolbar (as the body's first child) to `doc`.
 * Called after each write: writing a document drops the elements and
 * listeners of the one before.
 * @param {Document} doc
 * @param {PrintTexts} texts
 * @param {{print: () => unknown, close: () => unknown}} actions
 * @param {boolean} withPrint
 */
export function addToolbar(doc, texts, actions, withPrint) {
  const style = doc.createElement('style');
  style.textContent = PRINT_BAR_STYLE;
  doc.head.append(style);
  const bar = doc.createElement('div');
  bar.className = 'qb-print-bar';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', texts.toolbar);
  /** @param {string} label @param {() => unknown} action @param {string} [className] */
  const button = (label, action, className) => {
    const element = doc.createElement('button');
    element.type = 'button';
    element.textContent = label;
    if (className) element.className = className;
    element.addEventListener('click', () => later(action));
    bar.append(element);
  };
  if (withPrint) button(texts.print, actions.print, 'qb-print-primary');
  button(texts.close, actions.close);
  doc.body.prepend(bar);
}

/**
 * Replaces the whole page by the document's HTML, titles it and puts the
 * toolbar on top.
 * @param {Document} doc
 * @param {PrintDocument} printDocument
 * @param {PrintTexts} texts
 * @param {{print: () => unknown, close: () => unknown}} actions
 */
export function showPrintDocument(doc, printDocument, texts, actions) {
  doc.open();
  doc.write(keepChannelOpen(printDocument.html));
  doc.close();
  doc.title = printDocument.title.trim() || FALLBACK_TITLE;
  addToolbar(doc, texts, actions, true);
}

/**
 * @typedef {{invoke: (name: string, args?: object) => Promise<unknown>,
 *   plugin?: (operation: string, args?: object) => Promise<unknown>,
 *   listen: (event: string, handler: (e: {event: string, payload: unknown}) => void) => () => void}} PrintBridge
 */

/**
 * Starts the page on `bridge`.
 * @param {{window: Window, document: Document, bridge: PrintBridge}} page
 */
export async function startPrintPage({ window: win, document: doc, bridge }) {
  const language = printLanguage({
    search: win.location.search,
    storage: (() => {
      try {
        return win.localStorage;
      } catch {
        return null;
      }
    })(),
    browserLanguage: win.navigator.language,
  });
  const texts = PRINT_TEXTS[language];
  doc.documentElement.lang = language;
  // Where a shown document's own policy still closes the command channel,
  // the page's own print and close take over.
  /** @param {string} operation @param {() => void} own */
  const native = (operation, own) => (bridge.plugin ? bridge.plugin(operation, {}).catch(own) : own());
  const actions = {
    print: () => native('webview|print', () => win.print()),
    close: () => native('window|close', () => win.close()),
  };
  let shown = false;
  /** @param {PrintDocument} printDocument */
  const show = (printDocument) => {
    showPrintDocument(doc, printDocument, texts, actions);
    doc.documentElement.lang ||= language;
    shown = true;
  };
  bridge.listen('print-document', () => {
    bridge.invoke('print_take_document', {}).then(
      (answer) => {
        const next = readPrintDocument(answer);
        if (next) show(next);
      },
      () => {
        // The channel is closed by the policy of the document on show: a
        // fresh page takes the waiting document at its start.
        if (shown) win.location.reload();
      },
    );
  });
  const status = doc.getElementById('print-status');
  if (status) status.textContent = texts.loading;
  let first = null;
  try {
    first = readPrintDocument(await bridge.invoke('print_take_document', {}));
  } catch {
    first = null;
  }
  if (first) {
    show(first);
  } else if (!shown) {
    if (status) status.textContent = texts.nothing;
    addToolbar(doc, texts, actions, false);
  }
}
