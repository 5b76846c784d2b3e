// @ts-check
// Long work in the worker (scans, indexing) stops now and then so that the
// page's requests, queued as tasks, are answered in between. A timer would do,
// but chained timers are clamped to 4 ms each; a message to ourselves is not.

/** Longest stretch of background work between two chances for the page's requests. */
export const WORK_SLICE_MS = 30;

/** @type {Array<() => void>} */
const waiting = [];
/** @type {MessageChannel | null} */
let channel = null;

function ownChannel() {
  if (channel === null && typeof MessageChannel === 'function') {
    channel = new MessageChannel();
    const port = /** @type {MessagePort & {ref?: () => void, unref?: () => void}} */ (channel.port1);
    port.onmessage = () => {
      waiting.shift()?.();
      // In node a port holds the process open; only while someone waits.
      if (waiting.length === 0) port.unref?.();
    };
    port.unref?.();
  }
  return channel;
}

/**
 * Resolves once the tasks queued before it (the page's requests) have run.
 * @returns {Promise<void>}
 */
export function yieldToTasks() {
  const own = ownChannel();
  if (own === null) return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    if (waiting.length === 0) /** @type {any} */ (own.port1).ref?.();
    waiting.push(resolve);
    own.port2.postMessage(null);
  });
}

/**
 * A clock for one stretch of work: `due()` says when the slice is used up,
 * `pause()` yields and starts the next slice.
 * @param {number} [sliceMs]
 */
export function workSlices(sliceMs = WORK_SLICE_MS) {
  let end = performance.now() + sliceMs;
  return {
    due: () => performance.now() >= end,
    async pause() {
      await yieldToTasks();
      end = performance.now() + sliceMs;
    },
  };
}
