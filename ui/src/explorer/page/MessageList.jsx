// @ts-check
// The virtualised message list: rows fetched from the worker in blocks of
// 100, only the visible rows and four above and below drawn. Arrow keys,
// Page Up/Down, Home and End move; Enter opens; Escape leaves the list.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { textFor } from './text-for.js';
import { binarySize, messageDate } from './message-format.js';

/** Rows per fetch. */
export const BLOCK_ROWS = 100;
/** Rows drawn beyond the visible ones on each side. */
const OVERSCAN = 4;

/** @typedef {import('../engine/reader-interface.js').MessageHeader} MessageHeader */

/**
 * @param {{source: any, query: {folderId: string, sort: string, locale: string, query: string}, offset: number, count: number,
 *   version: number, selectedId: number | null, marked: Set<number>, locale: string,
 *   onSelect: (header: MessageHeader) => void, onOpen: () => void, onEscape: () => void,
 *   onToggleMark: (id: number) => void, rowHeight: number}} props
 */
export function MessageList(props) {
  const { source, query, offset, count, version, selectedId, marked, locale, rowHeight } = props;
  const t = textFor(locale);
  const box = useRef(/** @type {HTMLDivElement | null} */ (null));
  const [view, setView] = useState({ top: 0, height: 600 });
  // Blocks of rows with the list version they were fetched for: a newer
  // version (the folder grew) fetches again but keeps showing the old rows.
  const [blocks, setBlocks] = useState(/** @type {Map<number, {version: number, items: MessageHeader[]}>} */ (new Map()));
  const [cursor, setCursor] = useState(-1);
  const pending = useRef(/** @type {Set<number>} */ (new Set()));
  const key = `${query.folderId}|${query.sort}|${query.query}|${offset}`;
  const keyRef = useRef(key);

  useEffect(() => {
    keyRef.current = key;
    pending.current = new Set();
    setBlocks(new Map());
  }, [key]);

  useEffect(() => {
    setCursor(-1);
    if (box.current) box.current.scrollTop = 0;
  }, [query.folderId, query.sort, query.query, offset]);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return undefined;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setView({ top: element.scrollTop, height: element.clientHeight || 600 });
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    element.addEventListener('scroll', onScroll, { passive: true });
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(onScroll) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener('scroll', onScroll);
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);

  const first = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN);
  const last = Math.min(count, Math.ceil((view.top + view.height) / rowHeight) + OVERSCAN);

  const versionRef = useRef(version);
  const countRef = useRef(count);
  if (versionRef.current !== version || countRef.current !== count) {
    versionRef.current = version;
    countRef.current = count;
    pending.current = new Set();
  }

  /** @param {number} block */
  const fetchBlock = (block) => {
    if (pending.current.has(block)) return;
    pending.current.add(block);
    const forKey = keyRef.current;
    const forVersion = version;
    const start = block * BLOCK_ROWS;
    source.listMessages({ ...query, offset: offset + start, limit: Math.min(BLOCK_ROWS, count - start) }).then(
      (/** @type {{items: MessageHeader[]}} */ result) => {
        if (keyRef.current !== forKey) return;
        setBlocks((old) => new Map(old).set(block, { version: forVersion, items: result.items }));
      },
      () => {
        if (keyRef.current === forKey) pending.current.delete(block);
      },
    );
  };

  useEffect(() => {
    if (count === 0) return;
    for (let block = Math.floor(first / BLOCK_ROWS); block <= Math.floor(Math.max(first, last - 1) / BLOCK_ROWS); block++) {
      const held = blocks.get(block);
      if (!held || held.version !== version || held.items.length < Math.min(BLOCK_ROWS, count - block * BLOCK_ROWS)) fetchBlock(block);
    }
  });

  /** @param {number} index */
  const headerAt = (index) => (index < count ? blocks.get(Math.floor(index / BLOCK_ROWS))?.items[index % BLOCK_ROWS] : undefined);

  /** @param {number} index */
  const moveTo = (index) => {
    const target = Math.max(0, Math.min(count - 1, index));
    setCursor(target);
    const element = box.current;
    if (element) {
      const top = target * rowHeight;
      if (top < element.scrollTop) element.scrollTop = top;
      else if (top + rowHeight > element.scrollTop + element.clientHeight) element.scrollTop = top + rowHeight - element.clientHeight;
    }
    const header = headerAt(target);
    if (header) props.onSelect(header);
    else {
      fetchBlock(Math.floor(target / BLOCK_ROWS));
      pendingSelect.current = target;
    }
  };
  const pendingSelect = useRef(-1);
  useEffect(() => {
    if (pendingSelect.current < 0) return;
    const header = headerAt(pendingSelect.current);
    if (header) {
      pendingSelect.current = -1;
      props.onSelect(header);
    }
  }, [blocks]);

  /** @param {KeyboardEvent} event */
  const onKey = (event) => {
    if (count === 0) return;
    const screen = Math.max(1, Math.floor((box.current?.clientHeight ?? rowHeight) / rowHeight) - 1);
    const at = cursor < 0 ? -1 : cursor;
    const moves = { ArrowDown: at + 1, ArrowUp: Math.max(0, at - 1), PageDown: at + screen, PageUp: at - screen, Home: 0, End: count - 1 };
    if (event.key in moves) {
      event.preventDefault();
      moveTo(moves[/** @type {keyof typeof moves} */ (event.key)]);
    } else if (event.key === 'Enter' && at >= 0) {
      event.preventDefault();
      props.onOpen();
    } else if (event.key === 'Escape') {
      props.onEscape();
    }
  };

  const rows = [];
  for (let index = first; index < last; index++) {
    const header = headerAt(index);
    const selected = header !== undefined && header.id === selectedId;
    rows.push(
      // biome-ignore lint/a11y/useFocusableInteractive: the list box holds the focus and names the row under its cursor
      // biome-ignore lint/a11y/useKeyWithClickEvents: the list box takes the keys for every row
      <div
        key={index}
        class={`msg-row${selected ? ' selected' : ''}${index === cursor ? ' cursor' : ''}`}
        role="option"
        aria-selected={selected}
        data-id={header?.id}
        style={{ top: `${index * rowHeight}px`, height: `${rowHeight}px` }}
        onClick={() => {
          setCursor(index);
          if (header) props.onSelect(header);
        }}
      >
        {header ? (
          <>
            <input
              type="checkbox"
              class="msg-mark"
              checked={marked.has(header.id)}
              aria-label={t('viewer.markNamed', { subject: header.subject || t('viewer.noSubject') })}
              onClick={(e) => e.stopPropagation()}
              onChange={() => props.onToggleMark(header.id)}
              tabIndex={-1}
            />
            <span class="msg-from">{header.from || header.fromAddress || t('viewer.unknownSender')}</span>
            <span class="msg-date">{messageDate(header.date, locale, 'short')}</span>
            <span class="msg-subject">{header.subject || t('viewer.noSubject')}</span>
            <span class="msg-size">
              {header.maybeAttachments && (
                <svg class="msg-att" viewBox="0 0 24 24" width="13" height="13" role="img" aria-label={t('viewer.withAttachment')}>
                  <path
                    d="M21 11.5l-8.6 8.6a5 5 0 0 1-7.1-7.1l8.6-8.6a3.3 3.3 0 0 1 4.7 4.7l-8.6 8.6a1.7 1.7 0 0 1-2.4-2.4l7.9-7.9"
                    fill="none"
                    stroke="currentColor"
                    stroke-width="2"
                    stroke-linecap="round"
                    stroke-linejoin="round"
                  />
                </svg>
              )}
              {binarySize(header.size, locale)}
            </span>
          </>
        ) : (
          <span class="msg-loading" />
        )}
      </div>,
    );
  }

  return (
    <div
      ref={box}
      class="msg-list"
      id="message-list"
      role="listbox"
      tabIndex={0}
      aria-label={t('viewer.listLabel')}
      aria-activedescendant={undefined}
      onKeyDown={onKey}
    >
      <div class="msg-spacer" style={{ height: `${count * rowHeight}px` }}>
        {rows}
      </div>
    </div>
  );
}
