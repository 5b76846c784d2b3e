// @ts-check
// Archives opened with the program (its launch arguments, or handed over by
// a later launch): the newest waits as `pendingVaultPath` for the settings
// panel's decrypt dialog.
import { useEffect } from 'preact/hooks';

/** @typedef {import('../shared/wizard/records.js').WizardState} WizardState */

/**
 * The path to open from an answer of `take_opened_files`: the last one.
 * @param {unknown} paths
 * @returns {string | null}
 */
export function lastOpenedPath(paths) {
  if (!Array.isArray(paths) || paths.length === 0) return null;
  const last = paths[paths.length - 1];
  return typeof last === 'string' && last ? last : null;
}

/**
 * @param {{invoke: (command: string, args?: Record<string, unknown>) => Promise<any>,
 *   listen?: (event: string, handler: () => void) => () => void}} bridge
 * @param {import('../shared/store.js').Store<WizardState>} store
 */
export function useOpenedFiles(bridge, store) {
  useEffect(() => {
    let current = true;
    const take = () =>
      bridge
        .invoke('take_opened_files')
        .then((paths) => {
          const path = lastOpenedPath(paths);
          if (current && path) store.update((state) => ({ ...state, pendingVaultPath: path }));
        })
        .catch(() => {});
    // "open-file" carries nothing: the paths are taken again.
    const stop = bridge.listen?.('open-file', take);
    take();
    return () => {
      current = false;
      stop?.();
    };
  }, [bridge, store]);
}
