// @ts-check
// Where a backup or an archive goes: a folder, the file format and the packaging.
import { useEffect, useRef, useState } from 'preact/hooks';
import { readSettings, writeSettings } from '../../shared/settings.js';
import { outputFolderPreview, startFolder, toggledPackaging } from '../../shared/wizard/account-rules.js';
import { setLocalDestination } from '../../shared/wizard/wizard-actions.js';
import { useBridge } from '../bridge-context.js';
import { ChoiceCards } from '../controls/ChoiceCards.jsx';
import { StepButtons } from '../controls/StepButtons.jsx';
import { TrustMarks } from '../controls/TrustMarks.jsx';
import { useMounted } from '../use-after-unmount.js';
import { selectFields, useText, useWizard, useWizardStore } from '../wizard-context.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectLocalDestination = selectFields('jobType', 'localDestination', 'sourceAccount', 'sourceConnectionOk');

export function LocalDestinationStep() {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const mounted = useMounted();
  const state = useWizard(selectLocalDestination);
  const destination = state.localDestination;
  const [dialogFailed, setDialogFailed] = useState(false);
  const field = useRef(/** @type {HTMLInputElement | null} */ (null));
  // Once the user has typed or chosen a folder, a start value that arrives late is not applied.
  const chosen = useRef(false);

  const setFolder = (/** @type {string} */ folderPath) => {
    chosen.current = true;
    store.update((s) => setLocalDestination(s, { folderPath }));
    writeSettings(window.localStorage, { lastLocalFolder: folderPath });
  };
  const setDestination = (/** @type {Record<string, any>} */ patch) => store.update((s) => setLocalDestination(s, patch));

  useEffect(() => {
    if (store.get().localDestination.folderPath) return undefined;
    let current = true;
    const last = String(readSettings(window.localStorage).lastLocalFolder ?? '');
    if (last) {
      store.update((s) => setLocalDestination(s, { folderPath: last }));
      return undefined;
    }
    const folderOf = (/** @type {string} */ operation) => bridge.plugin(operation).catch(() => null);
    Promise.all([folderOf('path|document_dir'), folderOf('path|home_dir')]).then(([documents, home]) => {
      const folderPath = startFolder(documents, home);
      if (current && folderPath && !chosen.current && !store.get().localDestination.folderPath) {
        store.update((s) => setLocalDestination(s, { folderPath }));
      }
    });
    return () => {
      current = false;
    };
  }, [store, bridge]);

  const browse = async () => {
    setDialogFailed(false);
    try {
      const chosen = await bridge.plugin('dialog|open', {
        directory: true,
        multiple: false,
        title: t('dest.browseDialogTitle'),
        defaultPath: store.get().localDestination.folderPath,
      });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (mounted.current && typeof path === 'string' && path) setFolder(path);
    } catch {
      if (!mounted.current) return;
      setDialogFailed(true);
      field.current?.focus();
    }
  };

  const archive = state.jobType === 'archive';
  const preview = outputFolderPreview(destination.folderPath, state.jobType, state.sourceAccount, destination.format);
  const hasFolder = Boolean(destination.folderPath.trim());
  return (
    <section class="screen local-destination-step">
      <h1>{t(archive ? 'dest.archiveLabel' : 'dest.backupLabel')}</h1>
      <p class="lead muted">{t('dest.localStoredLocally')}</p>
      {state.sourceConnectionOk === true && (
        <p class="source-connected">
          <span class="trust-check" aria-hidden="true">
            ✓
          </span>{' '}
          {t('dest.sourceConnected')} <strong>{state.sourceAccount.email}</strong>
        </p>
      )}
      <div class="card">
        <label for="local-folder" class="field-label">
          {t('dest.saveLocation')}
        </label>
        <div class="inline-row">
          <input
            id="local-folder"
            ref={field}
            type="text"
            data-field="folder"
            spellcheck={false}
            placeholder={t('dest.chooseFolderPlaceholder')}
            value={destination.folderPath}
            onInput={(event) => setFolder(event.currentTarget.value)}
          />
          <button type="button" data-action="browse" onClick={browse}>
            {t('dest.browse')}
          </button>
        </div>
        {dialogFailed && (
          <p class="notice notice-error" role="alert">
            {t('dest.folderDialogFailed')}
          </p>
        )}
        <p class="path-preview" data-field="output-preview">
          {preview ? t('dest.finalPath', { path: preview }) : t('dest.subfolderAutoCreated')}
        </p>

        <fieldset class="option-group">
          <legend>{t('dest.fileFormat')}</legend>
          <ChoiceCards
            name="format"
            field="format"
            value={destination.format}
            choices={[
              { value: 'eml', title: 'EML', description: t('dest.oneFilePerEmail') },
              { value: 'mbox', title: 'MBOX', description: t('dest.oneFilePerFolder') },
            ]}
            onChoose={(format) => setDestination({ format })}
          />
        </fieldset>

        <fieldset class="option-group">
          <legend>{t('dest.protection')}</legend>
          {archive ? (
            <ChoiceCards
              name="packaging"
              field="packaging"
              value={destination.packaging}
              choices={[
                { value: 'none', title: t('dest.normalArchive'), description: t('dest.directlyReadable') },
                { value: 'encrypted', title: t('dest.encryptedArchive'), description: t('dest.encryptedArchiveDesc') },
              ]}
              onChoose={(packaging) => setDestination({ packaging })}
            />
          ) : (
            /** @type {const} */ ([
              ['zip', 'dest.bundleAsZip', 'dest.bundleAsZipDesc'],
              ['encrypted', 'dest.encryptedOption', 'dest.encryptedOptionDesc'],
            ]).map(([value, title, description]) => (
              <label key={value} class="check-row">
                <input
                  type="checkbox"
                  role="switch"
                  data-field={`packaging-${value}`}
                  checked={destination.packaging === value}
                  aria-checked={destination.packaging === value}
                  onChange={(event) =>
                    setDestination({ packaging: toggledPackaging(destination.packaging, value, event.currentTarget.checked) })
                  }
                />
                <span>
                  {t(title)}
                  <small class="muted">{t(description)}</small>
                </span>
              </label>
            ))
          )}
        </fieldset>
      </div>
      <TrustMarks items={[t('trust.local'), t('trust.noServer')]} />
      <StepButtons backLabel={t('nav.back')} onBack={() => store.update((s) => ({ ...s, currentStep: 'source' }))}>
        {!hasFolder && <span class="muted busy-text">{t('dest.selectSaveLocation')}</span>}
        <button
          type="button"
          class="primary"
          data-action="next"
          disabled={!hasFolder}
          onClick={() => store.update((s) => ({ ...s, preflightResult: null, currentStep: 'preflight' }))}
        >
          {t('nav.runPreflight')}
        </button>
      </StepButtons>
    </section>
  );
}
