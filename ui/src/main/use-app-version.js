// @ts-check
// The program's version, as the native side reports it ("" until it answered).
import { useEffect, useState } from 'preact/hooks';
import { useBridge } from './bridge-context.js';

/** @returns {string} */
export function useAppVersion() {
  const bridge = useBridge();
  const [version, setVersion] = useState('');
  useEffect(() => {
    let current = true;
    bridge
      .plugin('app|info')
      .then((info) => current && setVersion(String(info?.version ?? '')))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [bridge]);
  return version;
}
