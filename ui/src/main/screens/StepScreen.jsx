// @ts-check
// The screen of the current wizard step; in large view with the step's help note.
import { AccountStep } from '../steps/AccountStep.jsx';
import { CheckStep } from '../steps/CheckStep.jsx';
import { LocalDestinationStep } from '../steps/LocalDestinationStep.jsx';
import { OptionsStep } from '../steps/OptionsStep.jsx';
import { WelcomeStep } from '../steps/WelcomeStep.jsx';
import { FinishedStep } from '../steps/finished/FinishedStep.jsx';
import { RunningStep } from '../steps/running/RunningStep.jsx';
import { useText, useWizard } from '../wizard-context.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectStep = (/** @type {WizardState} */ state) => `${state.currentStep}|${state.jobType ?? ''}`;
const selectLargeView = (/** @type {WizardState} */ state) => state.largeView;

export function StepScreen() {
  const t = useText();
  const [step, jobType] = useWizard(selectStep).split('|');
  const largeView = useWizard(selectLargeView);
  const helpStep = step === 'jobType' ? 'welcome' : step;
  return (
    <>
      {largeView && (
        <p class="notice notice-info step-help" data-help-note={helpStep}>
          {t(`help.${helpStep}`)}
        </p>
      )}
      <CurrentStep step={step} jobType={jobType} />
    </>
  );
}

/** @param {{step: string, jobType: string}} props */
function CurrentStep({ step, jobType }) {
  switch (step) {
    case 'source':
      return <AccountStep key="source" side="source" />;
    case 'destination':
      return jobType === 'migration' ? <AccountStep key="destination" side="destination" /> : <LocalDestinationStep />;
    case 'preflight':
      return <CheckStep />;
    case 'options':
      return <OptionsStep />;
    case 'running':
      return <RunningStep />;
    case 'finished':
      return <FinishedStep />;
    default:
      return <WelcomeStep />;
  }
}
