// @ts-check
// The hook through which components read a store: they re-render only when
// the part they select changes.
import { useEffect, useState } from 'preact/hooks';

/**
 * @template T, S
 * @param {import('./store.js').Store<T>} store
 * @param {(state: T) => S} select
 * @returns {S}
 */
export function useStore(store, select) {
  const [selected, setSelected] = useState(() => select(store.get()));
  useEffect(() => {
    setSelected(() => select(store.get()));
    return store.subscribe((state) => setSelected(() => select(state)));
  }, [store, select]);
  return selected;
}
