// @ts-check
// A small store: one state record, replaced whole on every change, and the
// listeners that want to hear of it.

/**
 * @template T
 * @typedef {{get: () => T, set: (next: T) => void, update: (change: (state: T) => T) => void,
 *   subscribe: (listener: (state: T) => void) => () => void}} Store
 */

/**
 * @template T
 * @param {T} initial
 * @returns {Store<T>}
 */
export function createStore(initial) {
  let state = initial;
  /** @type {Set<(state: T) => void>} */
  const listeners = new Set();
  /** @param {T} next */
  const set = (next) => {
    if (next === state) return;
    state = next;
    for (const listener of [...listeners]) listener(state);
  };
  return {
    get: () => state,
    set,
    update: (change) => set(change(state)),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
