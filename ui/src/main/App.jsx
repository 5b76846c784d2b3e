// @ts-check
// The main window: splash, the first-start language choice, then the frame
// around the wizard with its header, screen, route line and side panels.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { writeSettings } from '../shared/settings.js';
import { escapeTarget } from './frame/escape-order.js';
import { Header } from './frame/Header.jsx';
import { HomeDialog } from './frame/HomeDialog.jsx';
import { LeaveGuardDialog, LeaveGuardProvider, useLeaveGuardState } from './frame/LeaveGuard.jsx';
import { RouteLine } from './frame/RouteLine.jsx';
import { FirstStartDialog } from './FirstStartDialog.jsx';
import { homeDecision } from './home-decision.js';
import { HelpPanel } from './panels/HelpPanel.jsx';
import { JobsPanel } from './panels/jobs/JobsPanel.jsx';
import { SettingsPanel } from './panels/SettingsPanel.jsx';
import { SidePanel } from './panels/SidePanel.jsx';
import { StepScreen } from './screens/StepScreen.jsx';
import { QuitFlow } from './quit/QuitFlow.jsx';
import { Splash } from './Splash.jsx';
import { resetJob } from '../shared/wizard/wizard-actions.js';
import { hasTypeAndServer } from '../shared/wizard/saved-job-key.js';
import { useOpenedFiles } from './opened-files.js';
import { useShortcuts } from './use-shortcuts.js';
import { useBridge } from './bridge-context.js';
import { useText, useWizard, useWizardStore } from './wizard-context.js';

/** Length of the panels' slide-out, in milliseconds. */
const PANEL_CLOSE_MS = 150;

/** Panels with their title keys and contents. */
const PANELS = {
  help: { title: 'help.title', Content: HelpPanel },
  jobs: { title: 'jobs.title', Content: JobsPanel },
  settings: { title: 'settings.title', Content: SettingsPanel },
};

const selectStep = (state) => state.currentStep;
const selectPendingVault = (state) => state.pendingVaultPath;

/** A modal dialog other than the home question is showing. */
const otherModalOpen = () => Boolean(document.querySelector('[aria-modal="true"]:not([data-dialog="home"])'));

/** Brings the window and every scrollable area back to the top. */
function scrollAllToTop() {
  window.scrollTo(0, 0);
  for (const area of document.querySelectorAll('.scrollable')) area.scrollTop = 0;
}

/**
 * @param {{firstStart: boolean, storage: Storage}} props
 */
export function App({ firstStart, storage }) {
  const t = useText();
  const store = useWizardStore();
  const step = useWizard(selectStep);
  const [choosingLanguage, setChoosingLanguage] = useState(firstStart);
  const [panel, setPanel] = useState(/** @type {string | null} */ (null));
  const [closing, setClosing] = useState(false);
  const [stepMenuOpen, setStepMenuOpen] = useState(false);
  const [homeAsked, setHomeAsked] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const canSave = useWizard(hasTypeAndServer);
  const closeTimer = useRef(0);
  const pendingVault = useWizard(selectPendingVault);
  const bridge = /** @type {any} */ (useBridge());
  useOpenedFiles(bridge, store);
  const leaveGuard = useLeaveGuardState(bridge, store);

  useEffect(scrollAllToTop, [step]);
  // A job that can no longer be saved (started over) takes its popover with it.
  useEffect(() => {
    if (!canSave) setSaveOpen(false);
  }, [canSave]);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const closePanel = useCallback(() => {
    setClosing(true);
    clearTimeout(closeTimer.current);
    closeTimer.current = window.setTimeout(() => {
      setPanel(null);
      setClosing(false);
    }, PANEL_CLOSE_MS);
  }, []);
  const openPanel = useCallback((name) => {
    clearTimeout(closeTimer.current);
    setClosing(false);
    setPanel((open) => (open === name ? null : name));
  }, []);
  // An archive opened with the program is unpacked from the settings panel.
  useEffect(() => {
    if (!pendingVault) return;
    clearTimeout(closeTimer.current);
    setClosing(false);
    setPanel('settings');
  }, [pendingVault]);
  const closeTopmost = () => {
    const target = escapeTarget({ home: homeAsked, stepMenu: stepMenuOpen, savePopover: saveOpen, panel, otherModal: otherModalOpen() });
    if (target === 'home') setHomeAsked(false);
    else if (target === 'stepMenu') setStepMenuOpen(false);
    else if (target === 'savePopover') setSaveOpen(false);
    else if (target) closePanel();
  };
  useShortcuts({ closeTopmost, openPanel });

  const goHome = () =>
    leaveGuard.guard.leave(() => {
      const decision = homeDecision(store.get());
      if (decision === 'reset') store.update(resetJob);
      if (decision === 'ask') setHomeAsked(true);
    });
  const chooseLanguage = (locale) => {
    store.update((state) => ({ ...state, locale }));
    writeSettings(storage, { locale, firstLaunchDone: true });
    setChoosingLanguage(false);
  };

  const open = panel ? PANELS[panel] : null;
  return (
    <LeaveGuardProvider value={leaveGuard.guard}>
      {choosingLanguage ? (
        <FirstStartDialog initial={store.get().locale} onChoose={chooseLanguage} />
      ) : (
        <div class={panel === 'settings' ? 'app-frame inert' : 'app-frame'}>
          <Header
            onHome={goHome}
            onPanel={openPanel}
            stepMenuOpen={stepMenuOpen}
            onStepMenu={setStepMenuOpen}
            saveOpen={saveOpen}
            onSaveOpen={setSaveOpen}
          />
          <main class="app-main scrollable">
            <StepScreen />
          </main>
          <RouteLine />
        </div>
      )}
      {open && (
        <SidePanel title={t(open.title)} name={panel} closing={closing} onClose={closePanel} closeLabel={t('settings.cancel')}>
          <open.Content onClose={closePanel} />
        </SidePanel>
      )}
      {homeAsked && (
        <HomeDialog
          onClose={() => setHomeAsked(false)}
          onSaveFirst={() => {
            setHomeAsked(false);
            setSaveOpen(true);
          }}
        />
      )}
      <LeaveGuardDialog state={leaveGuard} bridge={bridge} store={store} />
      <QuitFlow />
      <Splash />
    </LeaveGuardProvider>
  );
}
