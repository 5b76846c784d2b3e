// @ts-check
// Work that finishes after a screen was left must not touch its state.
import { useEffect, useRef } from 'preact/hooks';

/** @returns {{current: boolean}} true while the component is mounted */
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
