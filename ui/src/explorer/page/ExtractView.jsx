// @ts-check
// The contacts and calendar view: reads one Outlook file completely, shows
// what it holds with a preview, and saves the entries for other programs.
import { useEffect, useRef, useState } from 'preact/hooks';
import { textFor } from './text-for.js';
import { formatCount } from '../../shared/i18n/format.js';
import { extractRecords } from '../records/extract.js';
import { binarySize, messageDate } from './message-format.js';
import { buildExport, contactShownName, warningLines } from './extract-format.js';
import { refusalCard } from './mail-controller.js';

/** Entries shown per kind in the preview. */
const PREVIEW_ROWS = 25;
/** Least time between progress updates (ms). */
const PROGRESS_MS = 100;

/** @typedef {import('./explorer-actions.js').SourceEntry} SourceEntry */
/** @typedef {import('../records/types.js').RecordsResult} RecordsResult */

/**
 * A byte source over `explorer_read`.
 * @param {any} bridge
 * @param {SourceEntry} entry
 */
export function bridgeByteSource(bridge, entry) {
  return {
    name: entry.name,
    size: entry.size,
    /** @param {number} start @param {number} end */
    async read(start, end) {
      if (end - start < 1) return new Uint8Array(0);
      const answer = await bridge.invoke('explorer_read', { path: entry.path, offset: start, len: end - start });
      return new Uint8Array(/** @type {ArrayBuffer} */ (answer));
    },
  };
}

/**
 * @param {{locale: string, bridge: any, actions: ReturnType<typeof import('./explorer-actions.js').createExplorerActions>,
 *   file: SourceEntry | null, files: SourceEntry[]}} props
 */
export function ExtractView({ locale, bridge, actions, file, files }) {
  const t = textFor(locale);
  const [state, setState] = useState(
    /** @type {{kind: 'none'} | {kind: 'loading', entry: SourceEntry, phase: string, fraction: number} | {kind: 'ready', entry: SourceEntry, result: RecordsResult}} */ ({
      kind: 'none',
    }),
  );
  const [tab, setTab] = useState(/** @type {'contacts' | 'events' | 'tasks' | 'notes'} */ ('contacts'));
  const [withTasks, setWithTasks] = useState(false);
  const [saved, setSaved] = useState('');
  const abort = useRef(/** @type {{aborted: boolean} | null} */ (null));

  const notify = (/** @type {'info' | 'error'} */ kind, /** @type {string} */ title, /** @type {string} */ body) =>
    actions.notify(kind, `${title}: ${body}`);

  const read = async (/** @type {SourceEntry} */ entry) => {
    if (abort.current) {
      notify('info', t('extractor.oneFileOnlyTitle'), t('extractor.oneFileOnly'));
      return;
    }
    const token = { aborted: false };
    abort.current = token;
    setSaved('');
    setState({ kind: 'loading', entry, phase: 'open', fraction: 0 });
    let shownAt = 0;
    try {
      const result = await extractRecords(bridgeByteSource(bridge, entry), {
        aborted: () => token.aborted,
        progress: (p) => {
          if (Date.now() - shownAt < PROGRESS_MS) return;
          shownAt = Date.now();
          setState({ kind: 'loading', entry, phase: p.phase, fraction: p.fraction });
        },
      });
      if (token.aborted) return;
      setState({ kind: 'ready', entry, result });
      setTab(result.contacts.length === 0 && result.events.length > 0 ? 'events' : 'contacts');
    } catch (error) {
      if (token.aborted) return;
      setState({ kind: 'none' });
      const reason = /** @type {any} */ (error)?.reason ?? 'read';
      if (reason === 'aborted') notify('info', t('extractor.abortedTitle'), t('extractor.abortedText'));
      else if (reason === 'unsupported' && /\.(eml|mbox|msg)$/i.test(entry.name)) {
        notify(
          'info',
          t('extractor.toViewerTitle'),
          t('extractor.toViewerText', { format: (/\.([^.]+)$/.exec(entry.name)?.[1] ?? '').toUpperCase() }),
        );
      } else {
        const card = refusalCard(reason, entry, locale);
        if (card) notify(card.kind, card.title, card.text);
      }
    } finally {
      if (abort.current === token) abort.current = null;
    }
  };

  useEffect(() => {
    if (file && (state.kind === 'none' || state.entry.path !== file.path)) read(file);
  }, [file?.path]);
  useEffect(
    () => () => {
      if (abort.current) abort.current.aborted = true;
    },
    [],
  );

  const cancel = () => {
    if (abort.current) abort.current.aborted = true;
    abort.current = null;
    setState({ kind: 'none' });
    notify('info', t('extractor.cancelledTitle'), t('extractor.cancelledText'));
  };
  const close = () => {
    if (state.kind !== 'none') actions.forgetOutlook([state.entry.path]);
    setState({ kind: 'none' });
    actions.setMode('mail');
    actions.notify('info', `${t('extractor.closedTitle')}: ${t('extractor.closedText')}`);
  };

  const chooser = files.length > 0 && (
    <label class="field extract-file">
      <span>{t('explorer.extractFile')}</span>
      <select
        id="extract-file"
        value={file?.path ?? ''}
        onChange={(e) => {
          const chosen = files.find((f) => f.path === /** @type {HTMLSelectElement} */ (e.currentTarget).value);
          if (chosen) actions.showInExtract(chosen);
        }}
      >
        {files.map((f) => (
          <option key={f.path} value={f.path}>
            {f.folder ? `${f.name} (${f.folder})` : f.name}
          </option>
        ))}
      </select>
    </label>
  );

  if (state.kind === 'none') {
    return (
      <section class="extract-view">
        <div class="empty-card">
          <h2>{t('explorer.extractEmptyTitle')}</h2>
          <p class="muted">{t('explorer.extractEmptyText')}</p>
          {chooser}
          {files.length === 0 && <p class="muted">{t('explorer.extractNoOutlook')}</p>}
          <button type="button" class="primary" onClick={actions.pickFiles}>
            {t('explorer.extractOpen')}
          </button>
        </div>
      </section>
    );
  }
  if (state.kind === 'loading') {
    const percent = Math.floor(state.fraction * 100);
    return (
      <section class="extract-view" aria-busy="true">
        <div class="empty-card">
          <h2>{t('extractor.loadingTitle', { name: state.entry.name })}</h2>
          <p>
            {state.phase === 'open' ? t('extractor.loadingOpen') : t('extractor.loadingScan', { done: `${percent} %`, total: '100 %' })}
          </p>
          <progress max={100} value={percent} aria-label={t('extractor.progressLabel')} />
          <p class="muted">{t('extractor.loadingNote')}</p>
          <button type="button" onClick={cancel} aria-label={t('extractor.cancelLabel')}>
            {t('extractor.cancel')}
          </button>
        </div>
      </section>
    );
  }

  const { result, entry } = state;
  const exportTime = Date.now();
  const save = async (/** @type {import('./extract-format.js').ExportKind} */ kind) => {
    const built = buildExport(result, kind, { locale, exportTime, tasksWithEvents: withTasks });
    const path = await actions.saveFile(built.name, built.bytes);
    if (path) setSaved(t('extractor.saved', { file: built.name, count: formatCount(built.count, locale) }));
  };
  const counts = result.counts;
  const tiles = [
    ['contacts', 'extractor.tileContacts'],
    ['events', 'extractor.tileEvents'],
    ['tasks', 'extractor.tileTasks'],
    ['notes', 'extractor.tileNotes'],
  ];
  if (counts.contacts === 0 && counts.events > 0) tiles.unshift(...tiles.splice(1, 2));
  const warnings = warningLines(result.warnings, locale);

  return (
    <section class="extract-view" aria-label={t('extractor.resultLabel')}>
      <header class="extract-head">
        <div>
          <h2>{entry.name}</h2>
          <p class="muted">
            {t('extractor.fileFacts', { size: binarySize(entry.size, locale), format: result.file.format.toUpperCase() })}
          </p>
        </div>
        {chooser}
        <button type="button" onClick={actions.pickFiles}>
          {t('extractor.openOther')}
        </button>
        <button type="button" aria-label={t('extractor.closeLabel')} onClick={close}>
          {t('extractor.close')}
        </button>
      </header>
      <p role="status" id="extract-status">
        {saved || t('extractor.readDone', { contacts: counts.contacts, events: counts.events, tasks: counts.tasks, notes: counts.notes })}
      </p>
      <ul class="tiles" aria-label={t('extractor.tilesLabel')}>
        {tiles.map(([kind, label]) => (
          <li key={kind} class="tile">
            <strong>{formatCount(/** @type {any} */ (counts)[kind], locale)}</strong>
            <span>{t(label)}</span>
          </li>
        ))}
        <li class="tile tile-mails">
          <strong>{formatCount(counts.messages, locale)}</strong>
          <span>{t('extractor.tileMails')}</span>
          <small class="muted">{t('extractor.tileMailsNote')}</small>
          <button type="button" class="link-button" onClick={() => actions.setMode('mail')}>
            {t('extractor.mailsLink')}
          </button>
        </li>
      </ul>
      {warnings.length > 0 && (
        <section class="warnings" aria-label={t('extractor.warningsTitle')}>
          <h3>{t('extractor.warningsTitle')}</h3>
          <ul>
            {warnings.map((w, i) => (
              <li key={i}>{w}</li>
            ))}
          </ul>
        </section>
      )}
      <h3>{t('extractor.exportTitle')}</h3>
      <div class="export-cards">
        <ExportCard
          title={t('extractor.contactsTitle')}
          count={counts.contacts}
          hint={t(counts.contacts ? 'extractor.contactsHint' : 'extractor.noContacts')}
          locale={locale}
        >
          <button type="button" id="export-vcf" disabled={!counts.contacts} onClick={() => save('vcf')}>
            {t('extractor.btnVcf')}
          </button>
          <button type="button" disabled={!counts.contacts} onClick={() => save('csv-google')}>
            {t('extractor.btnCsvGoogle')}
          </button>
          <button type="button" disabled={!counts.contacts} onClick={() => save('csv-outlook')}>
            {t('extractor.btnCsvOutlook')}
          </button>
        </ExportCard>
        <ExportCard
          title={t('extractor.eventsTitle')}
          count={counts.events}
          hint={t(counts.events ? 'extractor.eventsHint' : 'extractor.noEvents')}
          locale={locale}
        >
          <button type="button" id="export-ics" disabled={!counts.events} onClick={() => save('events')}>
            {t('extractor.btnIcs')}
          </button>
          {counts.tasks > 0 && (
            <label class="check">
              <input type="checkbox" checked={withTasks} onChange={() => setWithTasks(!withTasks)} />
              {t('extractor.tasksWithEvents')}
            </label>
          )}
        </ExportCard>
        <ExportCard
          title={t('extractor.tasksTitle')}
          count={counts.tasks}
          hint={t(counts.tasks ? 'extractor.tasksHint' : 'extractor.noTasks')}
          locale={locale}
        >
          <button type="button" disabled={!counts.tasks} onClick={() => save('tasks')}>
            {t('extractor.btnIcs')}
          </button>
        </ExportCard>
        <ExportCard
          title={t('extractor.notesTitle')}
          count={counts.notes}
          hint={t(counts.notes ? 'extractor.notesHint' : 'extractor.noNotes')}
          locale={locale}
        >
          <button type="button" disabled={!counts.notes} onClick={() => save('notes')}>
            {t('extractor.btnNotesZip')}
          </button>
        </ExportCard>
      </div>
      <Preview result={result} tab={tab} setTab={setTab} locale={locale} />
    </section>
  );
}

/** @param {{title: string, count: number, hint: string, locale: string, children: any}} props */
function ExportCard({ title, count, hint, locale, children }) {
  return (
    <section class="export-card">
      <h4>
        {title} <span class="muted">{formatCount(count, locale)}</span>
      </h4>
      <p class="muted">{hint}</p>
      <div class="export-buttons">{children}</div>
    </section>
  );
}

/**
 * @param {{result: RecordsResult, tab: 'contacts' | 'events' | 'tasks' | 'notes', setTab: (tab: any) => void, locale: string}} props
 */
function Preview({ result, tab, setTab, locale }) {
  const t = textFor(locale);
  const lists = { contacts: result.contacts, events: result.events, tasks: result.tasks, notes: result.notes };
  const all = lists[tab];
  const shown = all.slice(0, PREVIEW_ROWS);
  const day = (/** @type {string | undefined} */ d) =>
    d ? new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeZone: 'UTC' }).format(new Date(`${d}T00:00:00Z`)) : '–';
  /** @type {Record<string, string[]>} */
  const columns = {
    contacts: ['extractor.colName', 'extractor.colEmail', 'extractor.colPhone', 'extractor.colCompany'],
    events: ['extractor.colWhen', 'extractor.colSubject', 'extractor.colPlace', 'extractor.colSeries'],
    tasks: ['extractor.colTitle', 'extractor.colDue', 'extractor.colStatus'],
    notes: ['extractor.colTitle', 'extractor.colDate'],
  };
  /** @param {any} item @returns {string[]} */
  const cells = (item) => {
    if (tab === 'contacts') {
      const more = item.emails.length > 1 ? ` ${t('extractor.moreAddresses', { n: item.emails.length - 1 })}` : '';
      return [
        contactShownName(item, t('extractor.noName')),
        (item.emails[0]?.address ?? '') + more,
        item.phones[0]?.number ?? '',
        item.company ?? '',
      ];
    }
    if (tab === 'events') {
      const when = item.allDay ? day(typeof item.start === 'string' ? item.start : undefined) : messageDate(item.start, locale, 'short');
      const series = !item.recurrence
        ? t('extractor.seriesNo')
        : item.recurrence.undecoded
          ? t('extractor.seriesOnlyFirst')
          : t('extractor.seriesYes');
      return [when, item.summary || t('extractor.noSubject'), item.location ?? '', series];
    }
    if (tab === 'tasks') {
      const status = item.completed
        ? t('extractor.taskDone')
        : item.percentComplete
          ? t('extractor.taskProgress', { percent: Math.round(item.percentComplete) })
          : t('extractor.taskOpen');
      return [item.title || t('extractor.noSubject'), day(item.due), status];
    }
    return [item.title || t('extractor.noSubject'), messageDate(item.modified ?? item.created ?? 0, locale, 'short')];
  };
  return (
    <section class="preview" aria-label={t('extractor.previewRegion')}>
      <h3>{t('extractor.previewTitle')}</h3>
      <div class="segmented" role="tablist" aria-label={t('extractor.previewTabsLabel')}>
        {['contacts', 'events', 'tasks', 'notes'].map((kind) => (
          <button type="button" role="tab" key={kind} aria-selected={tab === kind} onClick={() => setTab(kind)}>
            {t(`extractor.${kind}Title`)} ({formatCount(/** @type {any} */ (lists)[kind].length, locale)})
          </button>
        ))}
      </div>
      {all.length > 0 && (
        <>
          <table class="preview-table">
            <thead>
              <tr>
                {columns[tab].map((c) => (
                  <th key={c}>{t(c)}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.map((item, i) => (
                <tr key={i}>
                  {cells(item).map((v, j) => (
                    <td key={j}>{v}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
          <p class="muted">
            {t('extractor.previewCaption', { shown: shown.length, total: all.length })}
            {all.length > shown.length ? ` ${t('extractor.previewMore')}` : ''}
          </p>
        </>
      )}
    </section>
  );
}
