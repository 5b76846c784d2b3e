// @ts-check
// Quitting: tells the native side whether to ask, answers its question, and
// takes plain folders the explorer reports onto the list of the dialog.
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../../shared/errors/error-text.js';
import { countText } from '../../shared/i18n/lookup.js';
import { needsQuitDialog, pausedJobName, plainFolderOf, quitDialogModel, quitSaveTarget } from '../../shared/jobs/quit-rules.js';
import { saveJob, savedJobCreatedAt } from '../../shared/jobs/saved-jobs.js';
import { isChangedSavedJob } from '../../shared/wizard/saved-job-key.js';
import { setJobSaved } from '../../shared/wizard/wizard-actions.js';
import { useBridge } from '../bridge-context.js';
import { useText, useWizard, useWizardStore } from '../wizard-context.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectNeeds = (/** @type {WizardState} */ state) => needsQuitDialog(state);

/**
 * @param {{invoke: (command: string, args?: Record<string, unknown>) => Promise<any>}} bridge
 * @param {string[]} folders
 * @returns {Promise<string[]>} the folders still there (an error counts as there)
 */
async function foldersStillThere(bridge, folders) {
  const present = await Promise.all(folders.map((path) => bridge.invoke('path_exists', { path }).then(Boolean, () => true)));
  return folders.filter((_, index) => present[index]);
}

export function QuitFlow() {
  const t = useText();
  const bridge = /** @type {any} */ (useBridge());
  const store = useWizardStore();
  const needs = useWizard(selectNeeds);
  const [form, setForm] = useState(/** @type {'running' | 'save' | 'leave' | null} */ (null));
  const [problem, setProblem] = useState(/** @type {string | null} */ (null));
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    bridge.invoke('set_unsaved_job', { unsaved: needs }).catch(() => {});
  }, [bridge, needs]);

  useEffect(() => {
    if (typeof bridge.listen !== 'function') return undefined;
    const stops = [
      bridge.listen('explorer-plain-folder', (/** @type {{payload: unknown}} */ { payload }) => {
        const folder = plainFolderOf(payload);
        if (!folder) return;
        store.update((s) =>
          (s.plainFoldersLeft ?? []).includes(folder) ? s : { ...s, plainFoldersLeft: [...(s.plainFoldersLeft ?? []), folder] },
        );
      }),
      bridge.listen('quit-requested', async (/** @type {{payload: unknown}} */ { payload }) => {
        setProblem(null);
        setSaving(false);
        if (payload !== false && payload !== null && payload !== undefined) {
          setForm('running');
          return;
        }
        const listed = store.get().plainFoldersLeft ?? [];
        if (listed.length > 0) {
          const kept = await foldersStillThere(bridge, listed);
          store.update((s) => ({
            ...s,
            plainFoldersLeft: (s.plainFoldersLeft ?? []).filter((f) => kept.includes(f) || !listed.includes(f)),
          }));
        }
        const now = store.get();
        if (needsQuitDialog(now)) setForm(quitDialogModel(now, false));
        else bridge.invoke('confirm_quit').catch(() => {});
      }),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, [bridge, store]);

  if (!form) return null;
  const state = store.get();
  const plain = state.plainFoldersLeft ?? [];
  const more = plain.length > 1 ? ` ${countText('quit.plainMore', plain.length - 1, state.locale)}` : '';
  const quit = () => bridge.invoke('confirm_quit').catch(() => {});
  const stopAndQuit = async () => {
    await bridge.invoke('stop_job').catch(() => {});
    quit();
  };
  /** Saves the job with its passwords; false (and the dialog stays) when it could not be saved. */
  const save = async (/** @type {string} */ name, /** @type {string | null} */ existingId) => {
    setSaving(true);
    setProblem(null);
    try {
      const now = store.get();
      const existing = existingId ? { id: existingId, createdAt: await savedJobCreatedAt(existingId, bridge.invoke) } : undefined;
      const { profile } = await saveJob({ state: now, name, savePasswords: true, invoke: bridge.invoke, existing });
      store.update((s) => setJobSaved(s, true, { id: profile.id, name: profile.name }));
      return true;
    } catch {
      setProblem(t('quit.saveFailed'));
      setSaving(false);
      return false;
    }
  };
  const saveAndQuit = async () => {
    const target = quitSaveTarget(store.get());
    if (await save(target.name, target.existingId)) quit();
  };
  const pauseAndQuit = async () => {
    if (!(await save(pausedJobName(store.get(), new Date()), null))) return;
    await stopAndQuit();
  };
  const [titleKey, textKey] =
    form === 'running'
      ? ['quit.title', 'quit.text']
      : form === 'leave'
        ? state.recoveryUnsecured
          ? ['recovery.unsecuredTitle', 'recovery.unsecuredText']
          : ['quit.plainTitle', 'quit.plainText']
        : isChangedSavedJob(state)
          ? ['quit.changedTitle', 'quit.changedText']
          : ['quit.unsavedTitle', 'quit.unsavedText'];
  return (
    <div class="dialog-backdrop">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="quit-title" data-dialog="quit" data-form={form}>
        <h2 id="quit-title">{t(titleKey)}</h2>
        <p>
          {t(textKey, { folder: plain[0] ?? '' })}
          {form === 'leave' && !state.recoveryUnsecured ? more : ''}
        </p>
        {plain.length > 0 && (form !== 'leave' || state.recoveryUnsecured) && (
          <p class="hint">{`${t('quit.plainAlso')} ${plain[0]}${more}`}</p>
        )}
        {state.recoveryUnsecured && form === 'save' && <p class="hint">{t('recovery.unsecuredNote')}</p>}
        {problem && <p class="notice notice-error">{problem}</p>}
        <div class="dialog-buttons">
          <button type="button" data-action="quit-back" disabled={saving} onClick={() => setForm(null)}>
            {t('quit.back')}
          </button>
          {plain.length > 0 && (
            <button
              type="button"
              data-action="quit-open-folder"
              onClick={() => bridge.invoke('open_folder', { path: plain[0] }).catch((error) => setProblem(errorText(error, state.locale)))}
            >
              {t('finished.openFolder')}
            </button>
          )}
          {form === 'leave' && (
            <button type="button" class="primary" data-action="quit-anyway" onClick={quit}>
              {t('quit.plainAnyway')}
            </button>
          )}
          {form === 'running' && (
            <>
              <button type="button" data-action="quit-pause" title={t('quit.pauseHint')} disabled={saving} onClick={pauseAndQuit}>
                {t('quit.pause')}
              </button>
              <button type="button" class="danger" data-action="quit-cancel-job" disabled={saving} onClick={stopAndQuit}>
                {t('quit.cancel')}
              </button>
            </>
          )}
          {form === 'save' && (
            <>
              <button type="button" data-action="quit-discard" disabled={saving} onClick={quit}>
                {t('quit.discardAndQuit')}
              </button>
              <button type="button" class="primary" data-action="quit-save" disabled={saving} onClick={saveAndQuit}>
                {t('quit.saveAndQuit')}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
