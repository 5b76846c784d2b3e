// @ts-check
// What the reader does with mail sources handed to it: opens each file in
// the worker, turns refusals into notice cards, remembers which folder to
// show and which Outlook file each folder belongs to.
import { text } from '../../shared/i18n/lookup.js';
import { createStore } from '../../shared/store.js';
import { textFor } from './text-for.js';
import { binarySize } from './message-format.js';
import { addCard } from './notices.js';
import { openedNames } from './view-settings.js';

/** @typedef {import('./explorer-actions.js').SourceEntry} SourceEntry */

/**
 * The largest file the explorer window opens: any. Without a limit of its
 * own the worker would refuse files from 1 GB on, and Outlook files are
 * often several.
 */
export const EXPLORER_MAX_BYTES = Number.MAX_SAFE_INTEGER;
/** @typedef {import('./notices.js').Card} Card */
/**
 * @typedef {{cards: Card[], selectFolder: string | null, selectSeq: number, opened: string,
 *   files: Map<string, SourceEntry>, generation: number}} MailState
 */

/**
 * The card for a refused file, or null when none is shown.
 * @param {string} reason
 * @param {SourceEntry} entry
 * @param {string} locale
 * @returns {{kind: 'info' | 'error', title: string, text: string} | null}
 */
export function refusalCard(reason, entry, locale) {
  const t = textFor(locale);
  const name = entry.name;
  const lower = name.toLowerCase();
  switch (reason) {
    case 'too-large':
      return {
        kind: 'error',
        title: t('viewer.noticeTooLargeTitle'),
        text: t('viewer.tooLarge', { name, size: binarySize(entry.size, locale), limit: binarySize(EXPLORER_MAX_BYTES, locale) }),
      };
    case 'outlook-ansi':
      return { kind: 'error', title: t('viewer.outlookAnsiTitle'), text: t('viewer.outlookAnsi') };
    case 'outlook-encrypted':
      return { kind: 'error', title: t('viewer.outlookEncryptedTitle'), text: t('viewer.outlookEncrypted') };
    case 'unsupported':
      if (/\.(vcf|csv)$/.test(lower))
        return {
          kind: 'info',
          title: t('viewer.contactsFileTitle'),
          text: t('viewer.contactsFileText', { format: lower.endsWith('.vcf') ? 'VCF' : 'CSV' }),
        };
      if (/\.(ics|ical|ifb|vcs)$/.test(lower))
        return { kind: 'info', title: t('viewer.calendarFileTitle'), text: t('viewer.calendarFileText', { format: 'ICS' }) };
      return { kind: 'error', title: t('viewer.noticeUnsupportedTitle'), text: t('viewer.unsupported') };
    case 'closed':
      return null;
    default:
      return { kind: 'error', title: t('viewer.noticeReadErrorTitle'), text: t('viewer.readError', { name }) };
  }
}

/**
 * @param {{source: any, locale: () => string}} deps
 */
export function createMailController(deps) {
  /** @type {import('../../shared/store.js').Store<MailState>} */
  const store = createStore({ cards: [], selectFolder: null, selectSeq: 0, opened: '', files: new Map(), generation: 0 });

  /** @param {Omit<Card, 'id' | 'shownAt'>} card */
  const card = (card) => store.update((s) => ({ ...s, cards: addCard(s.cards, card, Date.now()) }));
  /** @param {number} id */
  const closeCard = (id) => store.update((s) => ({ ...s, cards: s.cards.filter((c) => c.id !== id) }));

  /**
   * Shows a file's own folder as soon as its first messages are listed: a
   * large file is read for long after that. Returns the stop of the watch.
   * @param {SourceEntry} entry
   * @param {number} generation
   * @param {(folderId: string) => void} shown
   */
  function showWhenListed(entry, generation, shown) {
    const before = new Set(deps.source.currentFolders().map((/** @type {{id: string}} */ f) => f.id));
    let done = false;
    const stop = deps.source.subscribe(() => {
      if (done || store.get().generation !== generation) return;
      const own = deps.source
        .currentFolders()
        .find(
          (/** @type {import('../engine/reader-interface.js').FolderInfo} */ f) =>
            !before.has(f.id) && f.name === entry.name && (f.fileId === undefined || f.fileId === f.id) && f.count > 0,
        );
      if (!own) return;
      done = true;
      store.update((s) => ({ ...s, selectFolder: own.id, selectSeq: s.selectSeq + 1 }));
      shown(own.id);
    });
    return () => {
      done = true;
      stop();
    };
  }

  /**
   * Opens a batch of files; stops when the view is closed meanwhile.
   * @param {SourceEntry[]} entries
   */
  async function openMail(entries) {
    const generation = store.get().generation;
    const previous = store.get().selectFolder;
    /** @type {string[]} */
    const names = [];
    /** @type {string | null} */
    let first = null;
    /** @type {string | null} the folder shown while its file was still being read */
    let shownEarly = null;
    for (const entry of entries) {
      if (store.get().generation !== generation) return;
      const stopWatch = first === null && shownEarly === null ? showWhenListed(entry, generation, (id) => (shownEarly = id)) : () => {};
      let result;
      try {
        result = await deps.source.addFile(entry, { maxBytes: EXPLORER_MAX_BYTES });
      } catch {
        result = { ok: false, reason: 'read' };
      } finally {
        stopWatch();
      }
      if (store.get().generation !== generation) return;
      if (result.ok) {
        names.push(entry.name);
        first ??= result.folderId;
        store.update((s) => ({ ...s, files: new Map(s.files).set(result.folderId, entry) }));
      } else {
        const shown = refusalCard(result.reason, entry, deps.locale());
        if (shown) card(shown);
      }
    }
    // The first file opened is shown; one shown early that then failed gives
    // way to what was shown before.
    const select = first ?? (shownEarly !== null ? previous : undefined);
    store.update((s) => {
      const selectFolder = select === undefined ? s.selectFolder : select;
      return {
        ...s,
        opened: names.length > 0 ? openedNames(names) : s.opened,
        selectFolder,
        selectSeq: selectFolder !== s.selectFolder ? s.selectSeq + 1 : s.selectSeq,
      };
    });
  }

  /**
   * Closes every file; returns the Outlook files that were open.
   * @returns {Promise<SourceEntry[]>}
   */
  async function closeAll() {
    const files = [...store.get().files.values()];
    store.update((s) => ({
      cards: s.cards,
      selectFolder: null,
      selectSeq: s.selectSeq + 1,
      opened: '',
      files: new Map(),
      generation: s.generation + 1,
    }));
    await deps.source.clear();
    const locale = deps.locale();
    card({ kind: 'info', title: text('viewer.noticeClosedTitle', locale), text: text('viewer.noticeClosedText', locale) });
    return files.filter((f) => /\.(pst|ost|olm)$/i.test(f.name));
  }

  return { store, openMail, card, closeCard, closeAll };
}
