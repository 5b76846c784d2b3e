// The settings panel's language and appearance choices.
import { LANGUAGES } from '../../shared/i18n/languages.js';
import { THEMES } from '../../shared/settings.js';
import { useText, useWizard, useWizardStore } from '../wizard-context.js';
import { SavedJobsTransfer } from './jobs/SavedJobsTransfer.jsx';

const selectAppearance = (state) => `${state.locale}|${state.theme}|${state.largeView}`;

/** Dictionary keys of the three colour schemes. */
const THEME_KEYS = { system: 'settings.themeSystem', light: 'settings.themeLight', dark: 'settings.themeDark' };

export function SettingsPanel() {
  const t = useText();
  const store = useWizardStore();
  const [locale, theme, largeView] = useWizard(selectAppearance).split('|');
  const change = (patch) => store.update((state) => ({ ...state, ...patch }));
  return (
    <div class="settings-panel">
      <section>
        <h3>{t('settings.language')}</h3>
        <select
          data-setting="locale"
          aria-label={t('settings.language')}
          value={locale}
          onChange={(event) => change({ locale: event.currentTarget.value })}
        >
          {LANGUAGES.map(({ code, name }) => (
            <option key={code} value={code}>
              {name}
            </option>
          ))}
        </select>
      </section>
      <section>
        <h3>{t('settings.appearance')}</h3>
        <label class="switch-row">
          <input
            type="checkbox"
            data-setting="largeView"
            checked={largeView === 'true'}
            onChange={(event) => change({ largeView: event.currentTarget.checked })}
          />
          <span>
            {t('settings.largeView')}
            <small class="muted">{t('settings.largerFonts')}</small>
          </span>
        </label>
        <fieldset class="segmented">
          <legend>{t('settings.colorScheme')}</legend>
          {THEMES.map((name) => (
            <label key={name} class={name === theme ? 'selected' : ''}>
              <input
                type="radio"
                name="theme"
                data-setting="theme"
                value={name}
                checked={name === theme}
                onChange={() => change({ theme: name })}
              />
              {t(THEME_KEYS[name])}
            </label>
          ))}
        </fieldset>
      </section>
      <SavedJobsTransfer />
    </div>
  );
}
