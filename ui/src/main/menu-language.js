// @ts-check
// Keeps the application menu in the page's language: told at start and on
// every change of the language.

/** @typedef {import('../shared/wizard/records.js').WizardState} WizardState */

/**
 * @param {import('../shared/store.js').Store<WizardState>} store
 * @param {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 * @returns {() => void} stops following
 */
export function followMenuLanguage(store, invoke) {
  let told = '';
  const tell = (/** @type {WizardState} */ state) => {
    if (state.locale === told) return;
    told = state.locale;
    invoke('set_menu_language', { language: state.locale }).catch(() => {});
  };
  tell(store.get());
  return store.subscribe(tell);
}
