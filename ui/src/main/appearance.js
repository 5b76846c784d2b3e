// @ts-check
// Keeps the document in step with the settings: its language, the "dark"
// class (following the system live for "system") and the "large-view" class.

const DARK_QUERY = '(prefers-color-scheme: dark)';

/**
 * @template {{locale: string, theme: string, largeView: boolean}} T
 * @param {import('../shared/store.js').Store<T>} store
 * @returns {() => void} stops following
 */
export function followAppearance(store) {
  const root = document.documentElement;
  const systemDark = window.matchMedia(DARK_QUERY);
  const apply = () => {
    const { locale, theme, largeView } = store.get();
    root.lang = locale;
    root.classList.toggle('dark', theme === 'dark' || (theme === 'system' && systemDark.matches));
    root.classList.toggle('large-view', Boolean(largeView));
  };
  apply();
  const unsubscribe = store.subscribe(apply);
  systemDark.addEventListener('change', apply);
  return () => {
    unsubscribe();
    systemDark.removeEventListener('change', apply);
  };
}
