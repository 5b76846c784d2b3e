// @ts-check
// The hook through which components read a store: they re-render only when
// the part they select changes. A selector may build a new object of several
// fields each time: it counts as changed only when one of its fields does.
import { useEffect, useState } from 'preact/hooks';

/**
 * @param {unknown} a
 * @param {unknown} b
 * @returns {boolean} equal, or plain objects with the same keys and identical values
 */
export function shallowEqual(a, b) {
  if (Object.is(a, b)) return true;
  if (!a || !b || typeof a !== 'object' || typeof b !== 'object' || Array.isArray(a) || Array.isArray(b)) return false;
  const keys = Object.keys(a);
  return (
    keys.length === Object.keys(b).length &&
    keys.every((key) => Object.hasOwn(b, key) && Object.is(/** @type {any} */ (a)[key], /** @type {any} */ (b)[key]))
  );
}

/**
 * @template T, S
 * @param {import('./store.js').Store<T>} store
 * @param {(state: T) => S} select
 * @returns {S}
 */
export function useStore(store, select) {
  const [selected, setSelected] = useState(() => select(store.get()));
  useEffect(() => {
    /** @param {T} state */
    const take = (state) => {
      const next = select(state);
      setSelected((before) => (shallowEqual(before, next) ? before : next));
    };
    take(store.get());
    return store.subscribe(take);
  }, [store, select]);
  return selected;
}
