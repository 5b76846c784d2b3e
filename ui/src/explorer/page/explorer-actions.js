// @ts-check
// The explorer page's frame: how sources arrive (pickers, drops, the main
// window's request, unpacked ZIPs and decrypted archives), what a listing
// turns into, the archive dialogs and the notices. Native work goes through
// the bridge only, one step after the other through a single queue.
import { countText, fillPlaceholders, text } from '../../shared/i18n/lookup.js';
import { formatSize } from '../../shared/i18n/format.js';
import { createStore } from '../../shared/store.js';
import { addNote } from './notices.js';
import { archiveErrorText, explorerErrorText } from './explorer-errors.js';

/** @typedef {{path: string, name: string, size: number, folder?: string}} SourceEntry */
/** @typedef {{entry: SourceEntry, kind: 'zip' | 'vault', working: boolean, error: string, progress: number | null}} ArchiveDialog */
/**
 * @typedef {{busy: null | 'listing' | 'opening', choosing: boolean, notes: import('./notices.js').Note[],
 *   archives: SourceEntry[], dialog: ArchiveDialog | null, dragActive: boolean, mode: 'mail' | 'extract',
 *   outlookFiles: SourceEntry[], extractFile: SourceEntry | null}} PageState
 */
/**
 * @typedef {{invoke: (name: string, args?: unknown, options?: {headers?: Record<string, string>}) => Promise<unknown>,
 *   listen: (event: string, handler: (e: {payload: any}) => void) => () => void,
 *   emitTo?: (target: string, event: string, payload?: unknown) => Promise<unknown>}} ExplorerBridge
 */

/** Mail sources at or above this size get a notice. */
export const BIG_FILE_BYTES = 4_000_000_000;
/** Big-file notices per listing. */
const BIG_FILE_NOTICES = 3;
/** Archives shown with their own button. */
export const ARCHIVES_SHOWN = 6;

/** @returns {PageState} */
export function initialPageState() {
  return {
    busy: null,
    choosing: false,
    notes: [],
    archives: [],
    dialog: null,
    dragActive: false,
    mode: 'mail',
    outlookFiles: [],
    extractFile: null,
  };
}

/** @param {string} path */
export function lastComponent(path) {
  const parts = path.replace(/[\\/]+$/, '').split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** @param {string} name */
const extensionOf = (name) => (/\.([^./\\]+)$/.exec(name)?.[1] ?? '').toLowerCase();
/** @param {string} name */
export const isArchiveName = (name) => ['zip', 'qbvault'].includes(extensionOf(name));
/** @param {string} name */
export const isOutlookName = (name) => ['pst', 'ost', 'olm'].includes(extensionOf(name));

/**
 * A listing's entries as source entries: those without path or name dropped,
 * sizes that are not positive finite numbers made 0.
 * @param {unknown} listing
 * @returns {SourceEntry[]}
 */
export function sourceEntries(listing) {
  if (!Array.isArray(listing)) return [];
  /** @type {SourceEntry[]} */
  const out = [];
  for (const raw of listing) {
    if (!raw || typeof raw !== 'object') continue;
    const { path, name, size, folder } = /** @type {Record<string, unknown>} */ (raw);
    if (typeof path !== 'string' || path === '' || typeof name !== 'string' || name === '') continue;
    /** @type {SourceEntry} */
    const entry = { path, name, size: typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : 0 };
    if (typeof folder === 'string' && folder !== '') entry.folder = folder;
    out.push(entry);
  }
  return out;
}

/**
 * A name as the "name" header of a save: lone surrogates made U+FFFD, then
 * percent-encoded.
 * @param {string} name
 */
export function encodeSaveName(name) {
  // A lone surrogate: a high one not followed by a low one, or a low one not after a high one.
  return encodeURIComponent(name.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD'));
}

/**
 * @param {{bridge: ExplorerBridge, locale: () => string,
 *   openMail: (entries: SourceEntry[]) => Promise<void>}} deps
 *   openMail hands mail sources to the reader; it reports its own results
 */
export function createExplorerActions(deps) {
  const { bridge } = deps;
  const store = createStore(initialPageState());
  /** @type {SourceEntry[]} */
  const dialogQueue = [];
  let queue = Promise.resolve();
  let alive = true;

  /** @param {(s: PageState) => Partial<PageState>} change */
  const update = (change) => {
    if (alive) store.update((s) => ({ ...s, ...change(s) }));
  };
  /** @param {'info' | 'warning' | 'error'} kind @param {string} message */
  const notify = (kind, message) => update((s) => ({ notes: addNote(s.notes, kind, message) }));
  /** @param {number} id */
  const dismissNote = (id) => update((s) => ({ notes: s.notes.filter((n) => n.id !== id) }));

  /**
   * Runs steps one after the other.
   * @param {() => Promise<void>} step
   */
  function enqueue(step) {
    queue = queue.then(step).catch((error) => notify('error', explorerErrorText(error, deps.locale())));
    return queue;
  }

  function showNextDialog() {
    if (!alive || store.get().dialog || dialogQueue.length === 0) return;
    const entry = /** @type {SourceEntry} */ (dialogQueue.shift());
    update(() => ({
      dialog: { entry, kind: extensionOf(entry.name) === 'zip' ? 'zip' : 'vault', working: false, error: '', progress: null },
    }));
  }

  /** @param {SourceEntry} entry */
  function queueDialog(entry) {
    if (!dialogQueue.some((e) => e.path === entry.path) && store.get().dialog?.entry.path !== entry.path) dialogQueue.push(entry);
    showNextDialog();
  }

  /**
   * Opens a set of paths: lists each, sorts archives from mail sources,
   * labels EML files of folders, hands the mail sources to the reader.
   * @param {string[]} paths
   */
  async function openPathsNow(paths) {
    const locale = deps.locale();
    /** @type {Map<string, SourceEntry>} */
    const mail = new Map();
    /** @type {SourceEntry[]} */
    const outlook = [];
    for (const path of [...new Set(paths)]) {
      if (!alive) return;
      update(() => ({ busy: 'listing' }));
      const name = lastComponent(path);
      let entries;
      try {
        entries = sourceEntries(await bridge.invoke('explorer_list', { path }));
      } catch (error) {
        notify('error', text('explorer.err.withName', locale, { name, message: explorerErrorText(error, locale) }));
        continue;
      }
      if (entries.length === 0) {
        notify('info', text('explorer.noMailFiles', locale, { name }));
        continue;
      }
      const single = entries.length === 1 && entries[0].path === path;
      let bigNotices = 0;
      for (const entry of entries) {
        if (isArchiveName(entry.name)) {
          if (single) queueDialog(entry);
          else update((s) => (s.archives.some((a) => a.path === entry.path) ? {} : { archives: [...s.archives, entry] }));
          continue;
        }
        if (entry.size >= BIG_FILE_BYTES && bigNotices < BIG_FILE_NOTICES) {
          bigNotices++;
          notify('info', text('explorer.bigFile', locale, { name: entry.name, size: formatSize(entry.size, locale) }));
        }
        const source = { ...entry };
        delete source.folder;
        if (!single && extensionOf(entry.name) === 'eml') source.folder = entry.folder ? `${name}/${entry.folder}` : name;
        if (!mail.has(source.path)) mail.set(source.path, source);
        if (isOutlookName(entry.name)) outlook.push(entry);
      }
    }
    update((s) => {
      const known = s.outlookFiles;
      const fresh = outlook.filter((o) => !known.some((k) => k.path === o.path && k.size === o.size));
      /** @type {Partial<PageState>} */
      const change = { outlookFiles: [...known.filter((k) => !fresh.some((f) => f.path === k.path)), ...fresh] };
      if (s.mode === 'extract' && fresh.length > 0) change.extractFile = fresh[0];
      if (s.mode === 'extract' && mail.size > 0 && outlook.length === 0) change.mode = 'mail';
      return change;
    });
    if (mail.size > 0) {
      update(() => ({ busy: 'opening' }));
      try {
        await deps.openMail([...mail.values()]);
      } catch (error) {
        notify('error', explorerErrorText(error, locale));
      }
    }
    update(() => ({ busy: null }));
  }

  /** @param {string[]} paths */
  const openPaths = (paths) =>
    enqueue(async () => {
      try {
        await openPathsNow(paths);
      } finally {
        update(() => ({ busy: null }));
      }
    });

  /**
   * @param {'explorer_pick_files' | 'explorer_pick_folder'} command
   */
  async function pick(command) {
    if (store.get().choosing) return;
    update(() => ({ choosing: true }));
    let chosen;
    try {
      chosen = await bridge.invoke(
        command,
        command === 'explorer_pick_files' ? { label: text('explorer.fileTypeName', deps.locale()) } : {},
      );
    } catch (error) {
      notify('error', explorerErrorText(error, deps.locale()));
      return;
    } finally {
      update(() => ({ choosing: false }));
    }
    const paths = (Array.isArray(chosen) ? chosen : [chosen]).filter((p) => typeof p === 'string' && p !== '');
    if (paths.length > 0) await openPaths(paths);
  }

  async function takeRequest() {
    let request;
    try {
      request = await bridge.invoke('explorer_take_request', {});
    } catch {
      return;
    }
    if (!request || typeof request !== 'object') return;
    const { kind, path } = /** @type {Record<string, unknown>} */ (request);
    if (typeof path !== 'string' || path.trim() === '') return;
    if (kind === 'archive') queueDialog({ path, name: lastComponent(path), size: 0 });
    else if (kind === 'folder') await openPaths([path]);
  }

  /** @param {string} path */
  const removeArchive = (path) => update((s) => ({ archives: s.archives.filter((a) => a.path !== path) }));
  /** @param {Partial<ArchiveDialog>} change */
  const updateDialog = (change) => update((s) => (s.dialog ? { dialog: { ...s.dialog, ...change } } : {}));

  function closeDialog() {
    update(() => ({ dialog: null }));
    showNextDialog();
  }

  async function unpackZip() {
    const dialog = store.get().dialog;
    if (dialog?.kind !== 'zip' || dialog.working) return;
    updateDialog({ working: true, error: '' });
    await enqueue(async () => {
      try {
        const folder = await bridge.invoke('explorer_unpack_zip', { path: dialog.entry.path });
        if (typeof folder !== 'string' || folder === '') throw new Error('READ_FAILED');
        removeArchive(dialog.entry.path);
        closeDialog();
        await openPathsNow([folder]);
      } catch (error) {
        updateDialog({ working: false, error: explorerErrorText(error, deps.locale(), 'unpack') });
      }
    });
  }

  /** @param {string} password */
  async function decryptArchive(password) {
    const dialog = store.get().dialog;
    if (dialog?.kind !== 'vault' || dialog.working || password === '') return;
    updateDialog({ working: true, error: '', progress: 0 });
    const stop = bridge.listen('decrypt-progress', ({ payload }) => {
      const done = Number(payload?.bytesDone);
      const total = Number(payload?.bytesTotal);
      if (total > 0 && done >= 0) updateDialog({ progress: Math.min(1, done / total) });
    });
    await enqueue(async () => {
      const locale = deps.locale();
      try {
        const outputDir = dialog.entry.path.replace(/[\\/][^\\/]*$/, '') || '/';
        const answer = await bridge.invoke('decrypt_encrypted_archive', { vaultPath: dialog.entry.path, outputDir, password });
        const result = typeof answer === 'string' ? JSON.parse(answer) : answer;
        const folder = result?.outputDir;
        if (typeof folder !== 'string' || folder === '') throw new Error('READ_FAILED');
        bridge.emitTo?.('main', 'explorer-plain-folder', { path: folder })?.catch(() => {});
        removeArchive(dialog.entry.path);
        closeDialog();
        notify('warning', text('explorer.plainFolderNote', locale, { folder }));
        const names = Array.isArray(result?.skipped?.names) ? result.skipped.names.filter((n) => typeof n === 'string') : [];
        const count = Number(result?.skipped?.count) || names.length;
        if (count > 0) {
          const shown = names.slice(0, ARCHIVES_SHOWN).join(', ');
          const more =
            names.length > ARCHIVES_SHOWN ? ` ${countText('settings.decryptSkippedMore', names.length - ARCHIVES_SHOWN, locale)}` : '';
          notify('info', fillPlaceholders(countText('settings.decryptSkipped', count, locale), { names: shown + more }));
        }
        await openPathsNow([folder]);
      } catch (error) {
        updateDialog({ working: false, progress: null, error: archiveErrorText(error, locale) });
      } finally {
        stop();
      }
    });
  }

  function cancelDialog() {
    if (store.get().dialog?.working) return;
    closeDialog();
  }

  /** @param {SourceEntry} entry */
  const openArchive = (entry) => queueDialog(entry);

  /**
   * Saves bytes through the native save dialog.
   * @param {string} name
   * @param {Uint8Array} bytes
   * @returns {Promise<string | null>} the saved path, or null when cancelled or failed (a notice says why)
   */
  async function saveFile(name, bytes) {
    try {
      const answer = await bridge.invoke('explorer_save_file', bytes, { headers: { name: encodeSaveName(name) } });
      return typeof answer === 'string' && answer !== '' ? answer : null;
    } catch (error) {
      notify('error', explorerErrorText(error, deps.locale(), 'save'));
      return null;
    }
  }

  /** @param {string[]} paths */
  function drop(paths) {
    update(() => ({ dragActive: false }));
    if (store.get().dialog) return;
    const list = paths.filter((p) => typeof p === 'string' && p !== '');
    if (list.length > 0) openPaths(list);
  }

  /** Listens to the window's events; returns the cleanup. */
  function listen() {
    const stops = [
      bridge.listen('explorer-request', () => {
        takeRequest();
      }),
      bridge.listen('drag-enter', () => update(() => ({ dragActive: true }))),
      bridge.listen('drag-over', () => update((s) => (s.dragActive ? {} : { dragActive: true }))),
      bridge.listen('drag-leave', () => update(() => ({ dragActive: false }))),
      bridge.listen('drag-drop', ({ payload }) => drop(Array.isArray(payload?.paths) ? payload.paths : [])),
    ];
    takeRequest();
    return () => {
      alive = false;
      for (const stop of stops) stop();
    };
  }

  /** @param {'mail' | 'extract'} mode */
  function setMode(mode) {
    update((s) => (mode === 'extract' && !s.extractFile ? { mode, extractFile: s.outlookFiles[0] ?? null } : { mode }));
  }

  /** @param {SourceEntry} entry */
  const showInExtract = (entry) =>
    update((s) => ({
      mode: 'extract',
      extractFile: entry,
      outlookFiles: s.outlookFiles.some((o) => o.path === entry.path) ? s.outlookFiles : [...s.outlookFiles, entry],
    }));
  /** @param {string[]} paths */
  const forgetOutlook = (paths) =>
    update((s) => ({
      outlookFiles: s.outlookFiles.filter((o) => !paths.includes(o.path)),
      extractFile: s.extractFile && paths.includes(s.extractFile.path) ? null : s.extractFile,
    }));

  return {
    store,
    notify,
    dismissNote,
    openPaths,
    pickFiles: () => pick('explorer_pick_files'),
    pickFolder: () => pick('explorer_pick_folder'),
    takeRequest,
    unpackZip,
    decryptArchive,
    cancelDialog,
    openArchive,
    saveFile,
    drop,
    listen,
    setMode,
    showInExtract,
    forgetOutlook,
    /** Work that finishes later changes nothing. */
    dispose: () => {
      alive = false;
    },
    /** Resolves when the queued work is done (tests). */
    idle: () => queue,
  };
}
