// @ts-check
// The settings panel's "About": the logo, the name, the version with the
// product's web site, and what the program is for.
import { PRODUCT_SITE } from '../../shared/build-settings.js';
import { useAppVersion } from '../use-app-version.js';
import { useText } from '../wizard-context.js';

export function AboutSection() {
  const t = useText();
  const version = useAppVersion();
  return (
    <section class="settings-about" data-section="about">
      <h3>{t('settings.about')}</h3>
      <div class="about-row">
        <img src="./logo.svg" alt="" class="about-logo" />
        <div>
          <strong>Quillbox</strong>
          <p class="hint" data-field="about-version">
            {`v${version} · `}
            <a href={PRODUCT_SITE} target="_blank" rel="noopener noreferrer">
              {PRODUCT_SITE.replace(/^https?:\/\//, '')}
            </a>
          </p>
          <p class="hint">{t('settings.tagline')}</p>
        </div>
      </div>
    </section>
  );
}
