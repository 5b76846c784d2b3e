// @ts-check
// Hands the native bridge to the components that call commands.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';

/**
 * @typedef {{invoke: (command: string, args?: Record<string, unknown>) => Promise<any>,
 *   plugin: (operation: string, args?: Record<string, unknown>) => Promise<any>}} Bridge
 */

/** @type {import('preact').Context<Bridge | null>} */
export const BridgeContext = createContext(/** @type {Bridge | null} */ (null));

/** @returns {Bridge} */
export function useBridge() {
  const bridge = useContext(BridgeContext);
  if (!bridge) throw new Error('BridgeContext is missing');
  return bridge;
}

/**
 * A rejected call's text: the bridge rejects with the native text itself.
 * @param {unknown} failure
 * @returns {string}
 */
export function failureText(failure) {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : JSON.stringify(failure);
}
