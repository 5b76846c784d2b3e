// @ts-check
// window.__QUILLBOX__: the pages' one door to the native side.
import { COMMAND_PREFIX, NO_PAGE_BYTES, PLUGIN_PREFIX, createCaller } from './channel.js';
import { createEventRegistry } from './events.js';

/**
 * @param {{label: string, token: string}} boot the window's label and secret token
 * @param {typeof fetch} fetchFn
 * @param {import('./channel.js').PageBytes} [pageBytes] the native side's hand-over of large bytes
 */
export function createBridge(boot, fetchFn, pageBytes = NO_PAGE_BYTES) {
  const registry = createEventRegistry();
  const invoke = createCaller(fetchFn, boot.token, COMMAND_PREFIX, pageBytes);
  const plugin = createCaller(fetchFn, boot.token, PLUGIN_PREFIX, pageBytes);
  const bridge = Object.freeze({
    label: boot.label,
    invoke,
    /** Calls a framework operation, e.g. plugin('clipboard|write_text', {text}). */
    plugin,
    listen: registry.listen,
    /** @param {string} event @param {unknown} [payload] */
    emit: (event, payload = null) => plugin('event|emit', { event, payload }),
    /** @param {string} target @param {string} event @param {unknown} [payload] */
    emitTo: (target, event, payload = null) => plugin('event|emit_to', { target, event, payload }),
  });
  return { bridge, dispatch: registry.dispatch };
}
