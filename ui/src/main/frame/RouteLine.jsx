// @ts-check
// Below the screen: where the mail comes from, what happens to it and where it goes.
import { routeOf } from './route.js';
import { useText, useWizard } from '../wizard-context.js';

export function RouteLine() {
  const t = useText();
  const route = useWizard(routeOf);
  if (!route) return null;
  const { from, jobType, to } = route;
  return (
    <div class="route-line" role="note" aria-label={t('wizard.routeLabel')}>
      <span class="route-label">{t('wizard.routeLabel')}</span>
      <span>{from}</span>
      <span aria-hidden="true">→</span>
      <span class="route-task">{t(`wizard.${jobType}`)}</span>
      {to && (
        <>
          <span aria-hidden="true">→</span>
          <span>{to}</span>
        </>
      )}
    </div>
  );
}
