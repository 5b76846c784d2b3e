// @ts-check
// The start screen: the three jobs, the explorer, and the way to a saved job.
import { useState } from 'preact/hooks';
import { newAccount, newLocalDestination } from '../../shared/wizard/records.js';
import { resetJob } from '../../shared/wizard/wizard-actions.js';
import { useBridge } from '../bridge-context.js';
import { TileIcon } from '../controls/TileIcon.jsx';
import { useMounted } from '../use-after-unmount.js';
import { useAppVersion } from '../use-app-version.js';
import { TOGGLE_JOBS_EVENT } from '../use-shortcuts.js';
import { useText, useWizardStore } from '../wizard-context.js';
import { SwitchJobDialog } from './SwitchJobDialog.jsx';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */
/** @typedef {import('../../shared/wizard/records.js').JobType} JobType */

/** @type {{type: JobType, title: string, description: string}[]} the job tiles: type, title and description */
const JOB_TILES = [
  { type: 'migration', title: 'welcome.cardMoveTitle', description: 'welcome.cardMoveDesc' },
  { type: 'backup', title: 'welcome.cardBackupTitle', description: 'welcome.cardBackupDesc' },
  { type: 'archive', title: 'welcome.cardArchiveTitle', description: 'welcome.cardArchiveDesc' },
];

/**
 * Keeps the source account and starts the rest of the job afresh.
 * @param {WizardState} state
 * @param {JobType} jobType
 * @returns {WizardState}
 */
function keepSource(state, jobType) {
  return {
    ...state,
    jobType,
    destinationAccount: newAccount(),
    destinationProvider: 'generic',
    destinationConnectionOk: null,
    localDestination: { ...newLocalDestination(), freshFolder: false },
    preflightResult: null,
    jobStatus: 'idle',
    currentStep: 'source',
  };
}

export function WelcomeStep() {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const mounted = useMounted();
  const [switching, setSwitching] = useState(/** @type {JobType | null} */ (null));
  const [explorerFailed, setExplorerFailed] = useState(false);
  const version = useAppVersion();

  const chooseJob = (/** @type {JobType} */ jobType) => {
    const state = store.get();
    if (!state.sourceAccount.email.trim() || state.jobType === jobType) {
      store.update((s) => ({ ...s, jobType, currentStep: 'source' }));
    } else {
      setSwitching(jobType);
    }
  };
  const openExplorer = async () => {
    setExplorerFailed(false);
    try {
      await bridge.invoke('open_explorer_window', { title: t('welcome.explorerTitle'), request: null });
    } catch {
      if (mounted.current) setExplorerFailed(true);
    }
  };

  return (
    <section class="screen welcome-screen">
      <h1>{t('welcome.whatToDo')}</h1>
      <p class="lead muted">{t('welcome.chooseAction')}</p>
      <div class="job-tiles">
        {JOB_TILES.map((tile) => (
          <button key={tile.type} type="button" class="job-tile" data-job-type={tile.type} onClick={() => chooseJob(tile.type)}>
            <span class={`tile-icon tile-${tile.type}`} aria-hidden="true">
              <TileIcon name={/** @type {'backup'} */ (tile.type)} />
            </span>
            <span class="tile-title">{t(tile.title)}</span>
            <span class="tile-desc">{t(tile.description)}</span>
          </button>
        ))}
      </div>
      <button type="button" class="explorer-tile" data-action="open-explorer" onClick={openExplorer}>
        <span class="tile-icon tile-explorer" aria-hidden="true">
          <TileIcon name="explorer" />
        </span>
        <span>
          <span class="tile-title">{t('welcome.explorerTitle')}</span>
          <span class="tile-desc">{t('welcome.explorerDesc')}</span>
        </span>
      </button>
      {explorerFailed && (
        <p class="notice notice-error" role="alert">
          {t('explorer.err.windowFailed')}
        </p>
      )}
      <p class="welcome-links">
        <button
          type="button"
          class="link-button"
          data-action="open-saved-job"
          onClick={() => window.dispatchEvent(new Event(TOGGLE_JOBS_EVENT))}
        >
          {t('welcome.openSavedJob')}
        </button>
      </p>
      {version && <footer class="welcome-footer muted">{`Quillbox v${version}`}</footer>}
      {switching && (
        <SwitchJobDialog
          email={store.get().sourceAccount.email}
          onKeep={() => {
            store.update((s) => keepSource(s, switching));
            setSwitching(null);
          }}
          onFresh={() => {
            store.update((s) => ({ ...resetJob(s), jobType: switching, currentStep: 'source' }));
            setSwitching(null);
          }}
          onCancel={() => setSwitching(null)}
        />
      )}
    </section>
  );
}
