// @ts-check
// Start-up of the main page, in the order the shell depends on.
import { render } from 'preact';
import { readSettings, writeSettings } from '../shared/settings.js';
import { createStore } from '../shared/store.js';
import { App } from './App.jsx';
import { BridgeContext } from './bridge-context.js';
import { followAppearance } from './appearance.js';
import { detectCountry } from './country.js';
import { moveLegacyData } from './legacy-move.js';
import { followMenuLanguage } from './menu-language.js';
import { persistSettings } from './persist-settings.js';
import { startState } from './start-state.js';
import { WizardContext } from './wizard-context.js';

/**
 * @param {HTMLElement} root
 * @param {import('./bridge-context.js').Bridge} bridge
 */
export function startMainPage(root, bridge) {
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  const storage = window.localStorage;
  const settings = readSettings(storage);
  const store = createStore(startState(settings, navigator.language));
  if (!settings.firstLaunchDone) {
    const country = detectCountry(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
    writeSettings(storage, { country, firstLaunchDone: true });
    store.update((state) => ({ ...state, country }));
  }
  moveLegacyData(storage, bridge.invoke);
  persistSettings(store, storage);
  followAppearance(store);
  followMenuLanguage(store, bridge.invoke);
  render(
    <BridgeContext.Provider value={bridge}>
      <WizardContext.Provider value={store}>
        <App firstStart={!settings.firstLaunchDone} storage={storage} />
      </WizardContext.Provider>
    </BridgeContext.Provider>,
    root,
  );
}
