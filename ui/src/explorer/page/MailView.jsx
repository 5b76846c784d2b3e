// @ts-check
// The reader: folder choice, search, order, paging, the virtualised list
// with marks, the reading pane and printing.
import DOMPurify from 'dompurify';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { textFor } from './text-for.js';
import { formatCount } from '../../shared/i18n/format.js';
import { useStore } from '../../shared/use-store.js';
import { Cards } from './Cards.jsx';
import { MessageList } from './MessageList.jsx';
import { ReadingPane } from './ReadingPane.jsx';
import { explorerErrorText } from './explorer-errors.js';
import { unnamedReadError } from './message-format.js';
import { markedInOrder, PRINT_LIMIT } from './print-document.js';
import { createBodyCache, printMessages } from './printing.js';
import { PAGE_SIZES, SORTS, folderNameEnd, pagerButtons, readViewSettings, writeViewSetting } from './view-settings.js';

/** Delay before typed search text is applied (ms). */
const SEARCH_DELAY_MS = 220;
/** Least list width (px). */
const MIN_LIST_WIDTH = 260;
/** Row height of the list (px), larger in the large view. */
const ROW_HEIGHT = 58;
const LARGE_ROW_HEIGHT = 72;
/** Least time between print progress updates (ms). */
const PRINT_PROGRESS_MS = 120;

const SORT_KEYS = {
  'date-desc': 'viewer.sortNewest',
  'date-asc': 'viewer.sortOldest',
  'size-desc': 'viewer.sortLargest',
  'size-asc': 'viewer.sortSmallest',
  'from-asc': 'viewer.sortFrom',
  'subject-asc': 'viewer.sortSubject',
};

/** @typedef {import('../engine/reader-interface.js').FolderInfo} FolderInfo */

/** @returns {boolean} whether the engine builds declarative shadow trees */
const shadowSupported = () => typeof HTMLTemplateElement !== 'undefined' && 'shadowRootMode' in HTMLTemplateElement.prototype;

/**
 * @param {{locale: string, source: any, mail: ReturnType<typeof import('./mail-controller.js').createMailController>,
 *   actions: ReturnType<typeof import('./explorer-actions.js').createExplorerActions>, bridge: any, storage: Storage,
 *   onOpenInExtractor: (entry: import('./explorer-actions.js').SourceEntry) => void}} props
 */
export function MailView({ locale, source, mail, actions, bridge, storage, onOpenInExtractor }) {
  const t = textFor(locale);
  const saved = useMemo(() => readViewSettings(storage), [storage]);
  const mailState = useStore(mail.store, (s) => s);
  const [folders, setFolders] = useState(/** @type {FolderInfo[]} */ (source.currentFolders()));
  const [version, setVersion] = useState(0);
  const [folderId, setFolderId] = useState(/** @type {string | null} */ (null));
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [sort, setSort] = useState(saved.sort);
  const [pageSize, setPageSize] = useState(/** @type {number | 'all'} */ (saved.pageSize));
  const [page, setPage] = useState(1);
  const [total, setTotal] = useState(0);
  // The search has not yet seen every message; it is asked again as more are read.
  const [searchPartial, setSearchPartial] = useState(false);
  const partialRef = useRef(false);
  partialRef.current = searchPartial;
  const [selected, setSelected] = useState(/** @type {number | null} */ (null));
  const [marked, setMarked] = useState(/** @type {Set<number>} */ (new Set()));
  const [narrow, setNarrow] = useState(/** @type {'list' | 'message'} */ ('list'));
  const [listWidth, setListWidth] = useState(saved.listWidth);
  const [tall, setTall] = useState(saved.heightVh !== null && saved.heightVh > 82);
  const [printing, setPrinting] = useState(/** @type {string | null} */ (null));
  const [statusNote, setStatusNote] = useState('');
  const shownNoMail = useRef(/** @type {Set<string>} */ (new Set()));
  const bodyCache = useMemo(() => createBodyCache(), []);
  const viewer = useRef(/** @type {HTMLDivElement | null} */ (null));
  const large = typeof document !== 'undefined' && document.documentElement.classList.contains('large-view');

  // The list is fetched again only when a folder changed, not on every
  // progress notice of the background indexing, unless a search is waiting
  // for the indexing.
  const folderSignature = useRef('');
  useEffect(
    () =>
      source.subscribe(() => {
        const current = source.currentFolders();
        const signature = current.map((f) => `${f.id}:${f.count}:${f.ready}`).join('|');
        if (signature === folderSignature.current) {
          if (partialRef.current) setVersion((v) => v + 1);
          return;
        }
        folderSignature.current = signature;
        setFolders(current);
        setVersion((v) => v + 1);
      }),
    [source],
  );

  useEffect(() => {
    if (mailState.selectFolder !== folderId) {
      setFolderId(mailState.selectFolder);
      setPage(1);
      setSelected(null);
    }
    if (mailState.selectFolder === null) {
      setMarked(new Set());
      setSearch('');
      setQuery('');
    }
  }, [mailState.selectSeq]);

  useEffect(() => {
    if (mailState.opened) setStatusNote(t('viewer.fileOpened', { names: mailState.opened }));
  }, [mailState.opened, locale]);

  // An Outlook file with no mail but other items: once, a lasting card.
  useEffect(() => {
    for (const f of folders) {
      if (f.fileId !== f.id || !f.ready || f.count > 0 || !(f.skipped && f.skipped > 0) || shownNoMail.current.has(f.id)) continue;
      shownNoMail.current.add(f.id);
      const entry = mailState.files.get(f.id);
      mail.card({
        kind: 'info',
        lasting: true,
        title: t('viewer.noMailsTitle'),
        text: t('viewer.noMailsText', { name: f.name, count: formatCount(f.skipped, locale) }),
        ...(entry ? { action: { label: t('viewer.openInExtractor'), run: () => onOpenInExtractor(entry) } } : {}),
      });
    }
  }, [folders]);

  useEffect(() => {
    const timer = setTimeout(() => setQuery(search.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search]);
  useEffect(() => {
    setPage(1);
    setNarrow('list');
  }, [query, folderId]);

  const listQuery = useMemo(() => ({ folderId: folderId ?? '', sort, locale, query }), [folderId, sort, locale, query]);
  useEffect(() => {
    if (!folderId) {
      setTotal(0);
      setSearchPartial(false);
      return undefined;
    }
    let current = true;
    source.listMessages({ ...listQuery, offset: 0, limit: 0 }).then(
      (/** @type {{total: number, partial?: boolean}} */ r) => {
        if (!current) return;
        setTotal(r.total);
        setSearchPartial(r.partial === true);
      },
      () => {
        if (!current) return;
        setTotal(0);
        setSearchPartial(false);
      },
    );
    return () => {
      current = false;
    };
  }, [listQuery, version]);

  const size = pageSize === 'all' ? Math.max(1, total) : pageSize;
  const pages = Math.max(1, Math.ceil(total / size));
  const currentPage = Math.min(page, pages);
  const offset = (currentPage - 1) * size;
  const rowsOnPage = Math.max(0, Math.min(size, total - offset));

  const files = folders.filter((f) => f.fileId === undefined || f.fileId === f.id);
  const chosen = folders.find((f) => f.id === folderId);
  const fileOfChosen = chosen ? folders.find((f) => f.id === (chosen.fileId ?? chosen.id)) : undefined;
  const outlookFolders =
    fileOfChosen && fileOfChosen.fileId === fileOfChosen.id
      ? folders.filter((f) => f.fileId === fileOfChosen.id && f.id !== fileOfChosen.id)
      : [];

  const toggleMark = (/** @type {number} */ id) =>
    setMarked((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const markPage = async () => {
    const ids = await source.listIds(listQuery);
    const onPage = pages === 1 ? ids : ids.slice(offset, offset + size);
    const allMarked = onPage.every((/** @type {number} */ id) => marked.has(id));
    const next = new Set(marked);
    for (const id of onPage) {
      if (allMarked) next.delete(id);
      else next.add(id);
    }
    setMarked(next);
    if (!allMarked)
      setStatusNote(
        pages === 1
          ? t('viewer.markedCount', { count: formatCount(next.size, locale) })
          : t('viewer.pageMarked', { count: formatCount(onPage.length, locale) }),
      );
  };

  const print = async (/** @type {number[] | null} */ single) => {
    if (printing) return;
    let ids = single ?? [];
    if (!single) {
      const lists = [];
      for (const f of files) lists.push(await source.listIds({ folderId: f.id, sort, locale, query: '' }));
      const picked = markedInOrder(lists, marked);
      ids = picked.ids;
      if (picked.more)
        mail.card({ kind: 'info', title: t('viewer.noticePrintLimitTitle'), text: t('viewer.markedLimit', { max: PRINT_LIMIT }) });
    }
    if (ids.length === 0) return;
    const generation = mail.store.get().generation;
    let shownAt = 0;
    setPrinting(ids.length === 1 ? t('viewer.printWorking') : t('viewer.printPreparing', { done: 0, total: ids.length }));
    try {
      const result = await printMessages({
        ids,
        load: (id) => source.loadMessage(id),
        purify: DOMPurify,
        cache: bodyCache,
        locale,
        shadow: shadowSupported(),
        invoke: (name, args) => bridge.invoke(name, args),
        listen: (event, handler) => bridge.listen(event, handler),
        cancelled: () => mail.store.get().generation !== generation,
        progress: (done, all) => {
          if (all === 1 || Date.now() - shownAt < PRINT_PROGRESS_MS) return;
          shownAt = Date.now();
          setPrinting(t('viewer.printPreparing', { done, total: all }));
        },
      });
      if (result.cancelled) return;
      if (result.skipped > 0)
        mail.card({ kind: 'error', title: t('viewer.noticeReadErrorTitle'), text: t('viewer.printSkipped', { count: result.skipped }) });
      if (result.printed > 0) setStatusNote(t('viewer.printStarted', { count: result.printed }));
    } catch (error) {
      actions.notify('error', explorerErrorText(error, locale, 'print'));
    } finally {
      setPrinting(null);
    }
  };

  const closeViewer = async () => {
    setSelected(null);
    setMarked(new Set());
    const outlook = await mail.closeAll();
    bodyCache.clear();
    actions.forgetOutlook(outlook.map((o) => o.path));
  };

  const startDrag = (/** @type {PointerEvent} */ event) => {
    const element = viewer.current;
    if (!element) return;
    const left = element.getBoundingClientRect().left;
    const move = (/** @type {PointerEvent} */ e) => {
      const max = element.clientWidth * 0.6;
      setListWidth(Math.round(Math.max(MIN_LIST_WIDTH, Math.min(max, e.clientX - left))));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      setListWidth((w) => {
        writeViewSetting(storage, 'mv.listWidth', w === null ? null : String(w));
        return w;
      });
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    event.preventDefault();
  };

  if (folders.length === 0 && !folderId) {
    return (
      <section class="mail-empty">
        <Cards cards={mailState.cards} closeLabel={t('viewer.noticeClose')} onClose={mail.closeCard} />
        <div class="empty-card">
          <h2>{t('viewer.dropTitle')}</h2>
          <p class="muted">{t('viewer.dropHint')}</p>
          <div class="empty-actions">
            <button type="button" class="primary" disabled={actions.store.get().choosing} onClick={actions.pickFiles}>
              {t('explorer.openFiles')}
            </button>
            <button type="button" disabled={actions.store.get().choosing} onClick={actions.pickFolder}>
              {t('explorer.openFolder')}
            </button>
          </div>
          <ul class="formats">
            <li>{t('viewer.formatEml')}</li>
            <li>{t('viewer.formatMbox')}</li>
            <li>{t('viewer.formatMsg')}</li>
            <li>{t('viewer.formatOutlook')}</li>
          </ul>
          <p class="privacy muted">{t('viewer.privacyNote')}</p>
        </div>
      </section>
    );
  }

  const countLine =
    total <= size
      ? t(query ? 'viewer.hits' : 'viewer.messageCount', { count: formatCount(total, locale) })
      : t('viewer.rangeOf', {
          from: formatCount(offset + 1, locale),
          to: formatCount(offset + rowsOnPage, locale),
          total: formatCount(total, locale),
        });

  return (
    <section class={`mail-view show-${narrow}${tall ? ' tall' : ''}`}>
      <Cards cards={mailState.cards} closeLabel={t('viewer.noticeClose')} onClose={mail.closeCard} />
      <div class="mail-toolbar">
        <label class="field">
          <span class="visually-hidden">{t('viewer.folders')}</span>
          <select
            id="folder-select"
            value={fileOfChosen?.id ?? ''}
            title={fileOfChosen?.name}
            onChange={(e) => setFolderId(/** @type {HTMLSelectElement} */ (e.currentTarget).value)}
          >
            {files.map((f) => (
              <option key={f.id} value={f.id}>{`${folderNameEnd(f.name)} · ${formatCount(f.count, locale)}`}</option>
            ))}
          </select>
        </label>
        {outlookFolders.length > 0 && fileOfChosen && (
          <label class="field">
            <span class="visually-hidden">{t('viewer.outlookFolderLabel')}</span>
            <select
              id="outlook-folder-select"
              value={folderId ?? ''}
              onChange={(e) => setFolderId(/** @type {HTMLSelectElement} */ (e.currentTarget).value)}
            >
              <option value={fileOfChosen.id}>{`${t('viewer.outlookAllFolders')} · ${formatCount(fileOfChosen.count, locale)}`}</option>
              {outlookFolders.map((f) => (
                <option key={f.id} value={f.id} disabled={f.ready && f.count === 0}>
                  {`${'\u00a0\u00a0'.repeat(f.depth ?? 0)}${f.name} · ${formatCount(f.count, locale)}`}
                </option>
              ))}
            </select>
          </label>
        )}
        <input
          type="search"
          id="search"
          class="search"
          value={search}
          placeholder={t('viewer.searchPlaceholder')}
          aria-label={t('viewer.searchLabel')}
          onInput={(e) => setSearch(/** @type {HTMLInputElement} */ (e.currentTarget).value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape' && search) {
              e.stopPropagation();
              setSearch('');
            }
          }}
        />
        <label class="field">
          <span class="visually-hidden">{t('viewer.sortLabel')}</span>
          <select
            id="sort-select"
            value={sort}
            onChange={(e) => {
              const value = /** @type {HTMLSelectElement} */ (e.currentTarget).value;
              setSort(value);
              writeViewSetting(storage, 'mv.sort', value === 'date-desc' ? null : value);
            }}
          >
            {SORTS.map((s) => (
              <option key={s} value={s}>
                {t(SORT_KEYS[/** @type {keyof typeof SORT_KEYS} */ (s)])}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          class="ghost"
          id="close-viewer"
          title={t('viewer.closeViewerLabel')}
          aria-label={t('viewer.closeViewerLabel')}
          onClick={closeViewer}
        >
          {t('viewer.closeViewer')}
        </button>
      </div>
      {fileOfChosen && fileOfChosen.fileId === fileOfChosen.id && (fileOfChosen.skipped ?? 0) > 0 && (
        <p class="skipped-line">
          {t('viewer.outlookSkipped', { count: formatCount(fileOfChosen.skipped ?? 0, locale) })}
          {mailState.files.get(fileOfChosen.id) && (
            <button
              type="button"
              class="link-button"
              onClick={() => onOpenInExtractor(/** @type {any} */ (mailState.files.get(fileOfChosen.id)))}
            >
              {t('viewer.openInExtractor')}
            </button>
          )}
        </p>
      )}
      <div class="list-bar">
        <label class="mark-all">
          <input
            type="checkbox"
            id="mark-all"
            aria-label={pages === 1 ? t('viewer.markAllEvery') : t('viewer.markAllName')}
            onChange={markPage}
          />
          {t('viewer.markAllShort')}
        </label>
        <span class="count-line" id="count-line" role="note" aria-label={t(query ? 'viewer.hitsLabel' : 'viewer.countLabel')}>
          {countLine}
        </span>
        {searchPartial && (
          <span class="muted" id="search-partial" role="status">
            {t('viewer.searchPartial')}
          </span>
        )}
        {marked.size > 0 && (
          <span class="marks">
            <span id="marked-count">{t('viewer.markedCount', { count: formatCount(marked.size, locale) })}</span>
            <button type="button" id="print-marked" disabled={printing !== null} onClick={() => print(null)}>
              {t('viewer.savePdfMarked')}
            </button>
            <button type="button" class="ghost" onClick={() => setMarked(new Set())}>
              {t('viewer.clearMarks')}
            </button>
          </span>
        )}
        <span class="spacer" />
        <label class="per-page">
          <span>{t('viewer.perPageText')}</span>
          <select
            id="page-size"
            aria-label={t('viewer.perPageName')}
            value={String(pageSize)}
            onChange={(e) => {
              const value = /** @type {HTMLSelectElement} */ (e.currentTarget).value;
              const next = value === 'all' ? 'all' : Number(value);
              setPageSize(next);
              setPage(1);
              writeViewSetting(storage, 'mv.pageSize', next === 20 ? null : String(next));
            }}
          >
            {PAGE_SIZES.map((p) => (
              <option key={p} value={String(p)}>
                {p === 'all' ? t('viewer.perPageAll') : String(p)}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          class="icon-button"
          title={t('viewer.heightToggle')}
          aria-label={t('viewer.heightToggle')}
          onClick={() => {
            setTall((v) => {
              writeViewSetting(storage, 'mv.heightVh', v ? '70' : '95');
              return !v;
            });
          }}
        >
          ⇕
        </button>
      </div>
      {/* biome-ignore lint/a11y/useSemanticElements: a row of toggle buttons, not a form's fieldset */}
      <div class="narrow-switch" role="group" aria-label={t('viewer.viewSwitch')}>
        <button type="button" aria-pressed={narrow === 'list'} onClick={() => setNarrow('list')}>
          {t('viewer.viewList')}
        </button>
        <button type="button" aria-pressed={narrow === 'message'} disabled={selected === null} onClick={() => setNarrow('message')}>
          {t('viewer.viewMessage')}
        </button>
      </div>
      <div class="viewer" ref={viewer} style={listWidth ? { '--list-width': `${listWidth}px` } : undefined}>
        <div class="list-column">
          {folderId && total === 0 ? (
            <p class="list-empty muted" id="list-empty">
              {t(query ? 'viewer.noHits' : 'viewer.noMessages')}
            </p>
          ) : (
            <MessageList
              source={source}
              query={listQuery}
              offset={offset}
              count={rowsOnPage}
              version={version}
              selectedId={selected}
              marked={marked}
              locale={locale}
              rowHeight={large ? LARGE_ROW_HEIGHT : ROW_HEIGHT}
              onSelect={(h) => setSelected(h.id)}
              onOpen={() => setNarrow('message')}
              onEscape={() => setNarrow('list')}
              onToggleMark={toggleMark}
            />
          )}
          {pages > 1 && (
            <nav class="pager" aria-label={t('viewer.pagesLabel')}>
              <button type="button" aria-label={t('viewer.pagePrev')} disabled={currentPage === 1} onClick={() => setPage(currentPage - 1)}>
                ‹
              </button>
              {pagerButtons(currentPage, pages, Math.floor(((listWidth ?? 420) - 80) / 44)).map((p, i) =>
                p === null ? (
                  <span key={`gap${i}`} class="gap">
                    …
                  </span>
                ) : (
                  <button
                    type="button"
                    key={p}
                    class="page-button"
                    aria-current={p === currentPage ? 'page' : undefined}
                    aria-label={t('viewer.pageNamed', { page: p })}
                    onClick={() => setPage(p)}
                  >
                    {String(p)}
                  </button>
                ),
              )}
              <button
                type="button"
                aria-label={t('viewer.pageNext')}
                disabled={currentPage === pages}
                onClick={() => setPage(currentPage + 1)}
              >
                ›
              </button>
            </nav>
          )}
        </div>
        {/* biome-ignore lint/a11y/useSemanticElements: a splitter the pointer drags, which an hr cannot be */}
        <div
          class="splitter"
          role="separator"
          aria-orientation="vertical"
          aria-label={t('viewer.splitterLabel')}
          onPointerDown={startDrag}
        />
        <div class="pane-column">
          <ReadingPane
            id={selected}
            locale={locale}
            source={source}
            busyPrinting={printing !== null}
            saveFile={actions.saveFile}
            copyText={(value) => copyText(bridge, value)}
            card={(kind, title, body) => mail.card({ kind, title, text: body })}
            onPrint={(id) => print([id])}
            onBack={() => setNarrow('list')}
          />
        </div>
      </div>
      <StatusLine source={source} mail={mail} locale={locale} override={printing} note={statusNote} />
    </section>
  );
}

/**
 * Copies text through the framework's clipboard, else the browser's.
 * @param {any} bridge
 * @param {string} value
 */
async function copyText(bridge, value) {
  try {
    await bridge.plugin('clipboard|write_text', { text: value });
    return true;
  } catch {
    try {
      await navigator.clipboard.writeText(value);
      return true;
    } catch {
      return false;
    }
  }
}

/**
 * The status line: indexing progress, headers-only search, or the last
 * note; it follows the worker's progress on its own, so the list does not
 * draw again on every progress notice. A new worker error shows once as a
 * card, a moment after it is reported.
 * @param {{source: any, mail: any, locale: string, override: string | null, note: string}} props
 */
function StatusLine({ source, mail, locale, override, note }) {
  const t = textFor(locale);
  const [status, setStatus] = useState(source.status());
  const lastError = useRef(/** @type {string | undefined} */ (undefined));
  useEffect(() => source.subscribe(() => setStatus(source.status())), [source]);
  useEffect(() => {
    if (!status.error || status.error === lastError.current) return undefined;
    lastError.current = status.error;
    const timer = setTimeout(
      () => mail.card({ kind: 'error', title: t('viewer.noticeReadErrorTitle'), text: unnamedReadError(t('viewer.readError')) }),
      150,
    );
    return () => clearTimeout(timer);
  }, [status.error]);
  const progress =
    status.indexProgress < 1
      ? t('viewer.indexing', { percent: Math.floor(status.indexProgress * 100) })
      : status.headersOnly
        ? t('viewer.searchHeadersOnly')
        : status.textProgress < 1
          ? t('viewer.textIndexing', { percent: Math.floor(status.textProgress * 100) })
          : '';
  return (
    <p class="status-line" id="status-line" role="status">
      {override ?? (progress || note)}
    </p>
  );
}
