// @ts-check
// The current step's name and position ("3/6"); before the job runs it opens
// a menu to go back to an earlier step.
import { COUNTED_STEPS, STEPS } from '../../shared/wizard/records.js';
import { useText, useWizard, useWizardStore } from '../wizard-context.js';

const selectStepAndType = (state) => `${state.currentStep}|${state.jobType ?? ''}`;

/** Steps offered in the menu. */
const MENU_STEPS = STEPS.slice(STEPS.indexOf('jobType'));

/**
 * @param {{open: boolean, onOpen: (open: boolean) => void}} props
 */
export function StepIndicator({ open, onOpen }) {
  const t = useText();
  const store = useWizardStore();
  const [step, jobType] = useWizard(selectStepAndType).split('|');
  const position = COUNTED_STEPS.indexOf(step);
  if (position < 0) return <div class="step-indicator" />;
  const name = step === 'running' ? t(`step.running.${jobType}`) : t(`step.${step}`);
  const label = `${name} ${position + 1}/${COUNTED_STEPS.length}`;
  const canGoBack = STEPS.indexOf(step) < STEPS.indexOf('running');
  if (!canGoBack) return <div class="step-indicator">{label}</div>;
  const current = STEPS.indexOf(step);
  const choose = (target) => {
    onOpen(false);
    if (target !== step) store.update((state) => ({ ...state, currentStep: target }));
  };
  return (
    <div class="step-indicator">
      <button type="button" aria-haspopup="menu" aria-expanded={open} title={t('wizard.stepsHint')} onClick={() => onOpen(!open)}>
        {label}
      </button>
      {open && (
        // biome-ignore lint/a11y/noNoninteractiveElementToInteractiveRole: a menu of step buttons
        <ul class="step-menu" role="menu">
          {MENU_STEPS.map((candidate) => (
            <li key={candidate}>
              <button
                type="button"
                role="menuitem"
                class={candidate === step ? 'current' : ''}
                disabled={STEPS.indexOf(candidate) > current}
                onClick={() => choose(candidate)}
              >
                {t(`step.${candidate}`)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
