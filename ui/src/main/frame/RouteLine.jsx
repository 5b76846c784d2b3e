// Below the screen: where the mail comes from, what happens to it and where it goes.
import { STEPS } from '../../shared/wizard/records.js';
import { useText, useWizard } from '../wizard-context.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

/**
 * The route's words, or null while there is none to show.
 * @param {WizardState} state
 * @returns {string | null}
 */
const selectRoute = (state) => {
  const from = state.sourceAccount.email;
  if (!from || STEPS.indexOf(state.currentStep) <= STEPS.indexOf('jobType') || !state.jobType) return null;
  const to =
    state.jobType === 'migration'
      ? state.destinationAccount.email
      : state.localDestination.folderPath.split(/[\\/]/).filter(Boolean).at(-1) ?? '';
  return JSON.stringify([from, state.jobType, to]);
};

export function RouteLine() {
  const t = useText();
  const route = useWizard(selectRoute);
  if (!route) return null;
  const [from, jobType, to] = JSON.parse(route);
  return (
    <div class="route-line" aria-label={t('wizard.routeLabel')}>
      <span class="route-label">{t('wizard.routeLabel')}</span>
      <span>{from}</span>
      <span aria-hidden="true">→</span>
      <span class="route-task">{t(`wizard.${jobType}`)}</span>
      <span aria-hidden="true">→</span>
      <span>{to}</span>
    </div>
  );
}
