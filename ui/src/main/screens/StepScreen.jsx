// The screen of the current wizard step. The start screen stands until the
// steps' own screens take their places here.
import { useText } from '../wizard-context.js';

export function StepScreen() {
  const t = useText();
  return (
    <section class="screen start-screen">
      <h1>{t('welcome.headline')}</h1>
      <p class="muted">{t('welcome.description')}</p>
    </section>
  );
}
