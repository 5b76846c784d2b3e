// @ts-check
// The window's header: home button, the step indicator, the panel buttons and
// the save popover.
import { hasTypeAndServer } from '../../shared/wizard/saved-job-key.js';
import { useWizard, useText } from '../wizard-context.js';
import { SavePopover } from './SavePopover.jsx';
import { StepIndicator } from './StepIndicator.jsx';

const selectStep = (state) => state.currentStep;

/**
 * @param {{onHome: () => void, onPanel: (panel: string) => void, stepMenuOpen: boolean,
 *   onStepMenu: (open: boolean) => void, saveOpen: boolean, onSaveOpen: (open: boolean) => void}} props
 */
export function Header({ onHome, onPanel, stepMenuOpen, onStepMenu, saveOpen, onSaveOpen }) {
  const t = useText();
  const step = useWizard(selectStep);
  const canSave = useWizard(hasTypeAndServer);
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
        {canSave && (
          <div class="save-anchor">
            <button
              type="button"
              data-action="save-popover"
              aria-haspopup="dialog"
              aria-expanded={saveOpen}
              onClick={() => onSaveOpen(!saveOpen)}
            >
              {t('wizard.save')}
            </button>
            {saveOpen && <SavePopover onClose={() => onSaveOpen(false)} />}
          </div>
        )}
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
