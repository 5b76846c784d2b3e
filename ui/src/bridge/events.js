// @ts-check
// Event handlers in a registry of our own rather than DOM listeners:
// document.open() (the print page) drops the listeners of the document and
// the window, and this registry must survive it.

/** @typedef {{event: string, payload: unknown}} BridgeEvent */
/** @typedef {(event: BridgeEvent) => void} EventHandler */

export function createEventRegistry() {
  /** @type {Map<string, Set<EventHandler>>} */
  const handlers = new Map();

  /**
   * @param {string} event
   * @param {EventHandler} handler
   * @returns {() => void} the unlisten function
   */
  function listen(event, handler) {
    let set = handlers.get(event);
    if (!set) {
      set = new Set();
      handlers.set(event, set);
    }
    const entry = /** @type {EventHandler} */ ((e) => handler(e));
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && handlers.get(event) === set) handlers.delete(event);
    };
  }

  /**
   * Calls every handler of `event`; one handler's failure does not stop the others.
   * @param {string} event
   * @param {unknown} payload
   */
  function dispatch(event, payload) {
    const set = handlers.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(`handler of "${event}" failed`, error);
      }
    }
  }

  return { listen, dispatch };
}
