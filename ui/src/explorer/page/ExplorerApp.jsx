// @ts-check
// The explorer window: its bar (open buttons, mode), notices, archives
// found in folders, the archive dialogs, the drop hint, and the two views.
import { useState } from 'preact/hooks';
import { text } from '../../shared/i18n/lookup.js';
import { textFor } from './text-for.js';
import { useStore } from '../../shared/use-store.js';
import { ArchiveDialog } from './ArchiveDialog.jsx';
import { ExtractView } from './ExtractView.jsx';
import { MailView } from './MailView.jsx';
import { ARCHIVES_SHOWN } from './explorer-actions.js';

/**
 * @param {{locale: string, bridge: any, source: any, storage: Storage,
 *   actions: ReturnType<typeof import('./explorer-actions.js').createExplorerActions>,
 *   mail: ReturnType<typeof import('./mail-controller.js').createMailController>}} props
 */
export function ExplorerApp({ locale, bridge, source, storage, actions, mail }) {
  const t = textFor(locale);
  const state = useStore(actions.store, (s) => s);
  const [extractShown, setExtractShown] = useState(false);
  if (state.mode === 'extract' && !extractShown) setExtractShown(true);
  const busy = state.busy === 'listing' ? t('explorer.listing') : state.busy === 'opening' ? t('explorer.opening') : '';
  const more = state.archives.length - ARCHIVES_SHOWN;

  return (
    <div class={`explorer${state.dragActive ? ' dragging' : ''}`}>
      <header class="explorer-bar">
        <div class="brand">
          <img src="logo.svg" alt="" width="28" height="28" />
          <span>{t('viewer.brandLine')}</span>
        </div>
        {/* biome-ignore lint/a11y/useSemanticElements: a row of toggle buttons, not a form's fieldset */}
        <div class="segmented" role="group" aria-label={t('explorer.modeLabel')}>
          <button type="button" id="mode-mail" aria-pressed={state.mode === 'mail'} onClick={() => actions.setMode('mail')}>
            {t('explorer.modeMail')}
          </button>
          <button type="button" id="mode-extract" aria-pressed={state.mode === 'extract'} onClick={() => actions.setMode('extract')}>
            {t('explorer.modeExtract')}
          </button>
        </div>
        <span class="spacer" />
        {busy && (
          <span class="busy" role="status" id="explorer-busy">
            <span class="spinner" aria-hidden="true" />
            {busy}
          </span>
        )}
        <button type="button" id="open-files" class="primary" disabled={state.choosing} onClick={actions.pickFiles}>
          {t('explorer.openFiles')}
        </button>
        <button type="button" id="open-folder" disabled={state.choosing} onClick={actions.pickFolder}>
          {t('explorer.openFolder')}
        </button>
      </header>

      {state.notes.length > 0 && (
        <ul class="notes" id="explorer-notes" aria-label={t('explorer.notesLabel')}>
          {state.notes.map((note) => (
            <li key={note.id} class={`note note-${note.kind}`} role={note.kind === 'error' ? 'alert' : 'status'}>
              <span>{note.text}</span>
              <button type="button" class="icon-button" aria-label={t('explorer.noteClose')} onClick={() => actions.dismissNote(note.id)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}

      {state.archives.length > 0 && (
        <section class="archives" id="explorer-archives" aria-labelledby="archives-title">
          <h2 id="archives-title">{t('explorer.archivesTitle')}</h2>
          <p class="muted">{t('explorer.archivesText')}</p>
          <ul>
            {state.archives.slice(0, ARCHIVES_SHOWN).map((a) => (
              <li key={a.path}>
                <span class="archive-name">{a.name}</span>
                <button type="button" aria-label={t('explorer.archiveOpenNamed', { name: a.name })} onClick={() => actions.openArchive(a)}>
                  {t('explorer.archiveOpen')}
                </button>
              </li>
            ))}
          </ul>
          {more > 0 && <p class="muted">{text('settings.decryptSkippedMore', locale).replace('{n}', String(more))}</p>}
        </section>
      )}

      <main class="explorer-main">
        <div hidden={state.mode !== 'mail'} class="mode-pane">
          <MailView
            locale={locale}
            source={source}
            mail={mail}
            actions={actions}
            bridge={bridge}
            storage={storage}
            onOpenInExtractor={actions.showInExtract}
          />
        </div>
        {extractShown && (
          <div hidden={state.mode !== 'extract'} class="mode-pane">
            <ExtractView locale={locale} bridge={bridge} actions={actions} file={state.extractFile} files={state.outlookFiles} />
          </div>
        )}
      </main>

      {state.dragActive && (
        <div class="drop-hint" aria-hidden="true">
          <div>
            <strong>{t('viewer.dropRelease')}</strong>
            <p>{t('viewer.dropHint')}</p>
          </div>
        </div>
      )}
      {state.dialog && (
        <ArchiveDialog
          dialog={state.dialog}
          locale={locale}
          invoke={bridge.invoke}
          onUnpack={actions.unpackZip}
          onDecrypt={actions.decryptArchive}
          onCancel={actions.cancelDialog}
        />
      )}
    </div>
  );
}
