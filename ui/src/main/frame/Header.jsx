// The window's header: home button, the step indicator and the panel buttons.
import { useWizard, useText } from '../wizard-context.js';
import { StepIndicator } from './StepIndicator.jsx';

const selectStep = (state) => state.currentStep;

/**
 * @param {{onHome: () => void, onPanel: (panel: string) => void, stepMenuOpen: boolean,
 *   onStepMenu: (open: boolean) => void}} props
 */
export function Header({ onHome, onPanel, stepMenuOpen, onStepMenu }) {
  const t = useText();
  const step = useWizard(selectStep);
  const running = step === 'running';
  return (
    <header class="app-header">
      <button
        type="button"
        class="home-button"
        data-action="home"
        disabled={running}
        title={running ? t('wizard.homeLockedRunning') : t('wizard.goHome')}
        aria-label={t('wizard.goHome')}
        onClick={onHome}
      >
        <img src="./logo.svg" alt="" />
        <span class="wordmark">Quillbox</span>
      </button>
      <StepIndicator open={stepMenuOpen} onOpen={onStepMenu} />
      <nav class="header-actions">
        <button type="button" data-panel="help" onClick={() => onPanel('help')}>
          {t('wizard.help')}
        </button>
        <button type="button" data-panel="jobs" onClick={() => onPanel('jobs')}>
          {t('wizard.jobs')}
        </button>
        <button type="button" data-panel="settings" onClick={() => onPanel('settings')}>
          {t('wizard.settings')}
        </button>
      </nav>
    </header>
  );
}
