// @ts-check
// The settings panel: language, country, appearance, the saved jobs and
// archives, diagnostics and what this program is.
import { useEffect, useState } from 'preact/hooks';
import { LANGUAGES } from '../../shared/i18n/languages.js';
import { countryChoices, effectiveCountry } from '../../shared/providers/countries.js';
import { THEMES } from '../../shared/settings.js';
import { useBridge } from '../bridge-context.js';
import { useText, useWizard, useWizardStore } from '../wizard-context.js';
import { AboutSection } from './AboutSection.jsx';
import { DecryptDialog } from './DecryptDialog.jsx';
import { DiagnosticsSection } from './DiagnosticsSection.jsx';
import { SavedJobsTransfer } from './jobs/SavedJobsTransfer.jsx';
import { VaultReset } from './VaultReset.jsx';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectSettings = (/** @type {WizardState} */ state) =>
  [state.locale, state.theme, state.largeView, state.country, state.countryOverride, state.jobStatus].join('|');
const selectPendingVault = (/** @type {WizardState} */ state) => state.pendingVaultPath;

/** Dictionary keys of the three colour schemes. */
const THEME_KEYS = { system: 'settings.themeSystem', light: 'settings.themeLight', dark: 'settings.themeDark' };

/** The filter of the archive chooser. */
const VAULT_FILTER = { name: 'Quillbox Vault', extensions: ['qbvault'] };

export function SettingsPanel() {
  const t = useText();
  const bridge = useBridge();
  const store = useWizardStore();
  const [locale, theme, largeView, country, countryOverride, jobStatus] = useWizard(selectSettings).split('|');
  const pendingVault = useWizard(selectPendingVault);
  const [vaultPath, setVaultPath] = useState(/** @type {string | null} */ (null));
  const busy = jobStatus === 'running' || jobStatus === 'stopping';
  const change = (/** @type {Record<string, unknown>} */ patch) => store.update((state) => ({ ...state, ...patch }));

  // An archive opened with the program waits here until the dialog takes it.
  useEffect(() => {
    if (!pendingVault) return;
    setVaultPath(pendingVault);
    change({ pendingVaultPath: null });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pendingVault]);

  const chooseArchive = async () => {
    const chosen = await bridge
      .plugin('dialog|open', { title: t('settings.openEncryptedArchive'), filters: [VAULT_FILTER] })
      .catch(() => null);
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof path === 'string' && path) setVaultPath(path);
  };
  const automatic =
    new Intl.DisplayNames([locale], { type: 'region' }).of(effectiveCountry({ locale, country, countryOverride: '' })) ?? '';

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
        <h3>{t('settings.country')}</h3>
        <select
          data-setting="countryOverride"
          aria-label={t('settings.country')}
          value={countryOverride}
          onChange={(event) => change({ countryOverride: event.currentTarget.value })}
        >
          <option value="">{t('settings.countryAuto', { country: automatic })}</option>
          {countryChoices(locale).map(({ code, name }) => (
            <option key={code} value={code}>
              {name}
            </option>
          ))}
        </select>
        <p class="hint">{t('settings.countryHelp')}</p>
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
      <section class="settings-data">
        <h3>{t('settings.data')}</h3>
        <SavedJobsTransfer busy={busy} />
        <VaultReset />
        <p class="hint">{t('settings.decryptQbvault')}</p>
        <button type="button" data-action="open-archive" disabled={busy} onClick={chooseArchive}>
          {t('settings.openEncryptedArchive')}
        </button>
        {busy && <p class="hint">{t('settings.busyRunning')}</p>}
      </section>
      <DiagnosticsSection />
      <AboutSection />
      {vaultPath && <DecryptDialog vaultPath={vaultPath} onClose={() => setVaultPath(null)} />}
    </div>
  );
}
