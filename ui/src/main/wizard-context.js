// @ts-check
// Hands the wizard store to every component of the main page.
import { createContext } from 'preact';
import { useCallback, useContext } from 'preact/hooks';
import { text } from '../shared/i18n/lookup.js';
import { useStore } from '../shared/use-store.js';

/** @typedef {import('../shared/wizard/records.js').WizardState} WizardState */

/** @type {import('preact').Context<import('../shared/store.js').Store<WizardState> | null>} */
export const WizardContext = createContext(/** @type {any} */ (null));

/** @returns {import('../shared/store.js').Store<WizardState>} */
export function useWizardStore() {
  const store = useContext(WizardContext);
  if (!store) throw new Error('WizardContext is missing');
  return store;
}

/**
 * @template S
 * @param {(state: WizardState) => S} select a stable selector
 * @returns {S}
 */
export function useWizard(select) {
  return useStore(useWizardStore(), select);
}

/**
 * A selector of some fields of the wizard state, for the components that read
 * several: they re-render when one of these fields changes, not on every change.
 * @template {keyof WizardState} K
 * @param {K[]} keys
 * @returns {(state: WizardState) => Pick<WizardState, K>}
 */
export function selectFields(...keys) {
  return (state) => /** @type {Pick<WizardState, K>} */ (Object.fromEntries(keys.map((key) => [key, state[key]])));
}

const selectLocale = (/** @type {WizardState} */ state) => state.locale;

/** @returns {(key: string, values?: Record<string, string | number>) => string} texts in the current language */
export function useText() {
  const locale = useWizard(selectLocale);
  return useCallback((key, values) => text(key, locale, values), [locale]);
}
