// @ts-check
// Long work in the worker (scans, indexing) stops now and then so that the
// page's requests, queued as tasks, are answered in between. A timer would do,
// but chained timers are clamped to 4 ms each; a message to ourselves is not.
// Node (the engine's tests and benchmarks) has its own unclamped task queue.

/** Longest stretch of background work between two chances for the page's requests. */
export const WORK_SLICE_MS = 30;

/** @returns {(run: () => void) => void} */
function taskQueue() {
  const scope = /** @type {any} */ (globalThis);
  if (typeof scope.setImmediate === 'function') return (run) => scope.setImmediate(run);
  if (typeof MessageChannel !== 'function') return (run) => setTimeout(run, 0);
  /** @type {Array<() => void>} */
  const waiting = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => waiting.shift()?.();
  return (run) => {
    waiting.push(run);
    channel.port2.postMessage(null);
  };
}

/** @type {((run: () => void) => void) | null} */
let queue = null;

/**
 * Resolves once the tasks queued before it (the page's requests) have run.
 * @returns {Promise<void>}
 */
export function yieldToTasks() {
  queue ??= taskQueue();
  const own = queue;
  return new Promise((resolve) => own(resolve));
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
