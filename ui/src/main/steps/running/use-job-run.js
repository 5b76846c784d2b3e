// @ts-check
// The running step's hold on the copy job: started, resumed or passed on to
// the finished step when the step is entered, ended with the step; stopping
// it, starting it again and the stalled-poll notice.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useBridge } from '../../bridge-context.js';
import { useWizardStore } from '../../wizard-context.js';
import { createJobRun } from './job-run.js';

/**
 * @returns {{stalled: boolean, stopFailed: boolean, stop: () => Promise<void>, again: (delay: number) => void,
 *   keepWaiting: () => void}}
 */
export function useJobRun() {
  const store = useWizardStore();
  const bridge = useBridge();
  const [stalled, setStalled] = useState(false);
  const [stopFailed, setStopFailed] = useState(false);
  const run = useRef(/** @type {ReturnType<typeof createJobRun> | null} */ (null));
  const resumeTimer = useRef(0);

  useEffect(() => {
    const appInfo = () => bridge.plugin('app|info');
    const job = createJobRun({ store, invoke: bridge.invoke, appInfo, onStalled: setStalled });
    run.current = job;
    const status = store.get().jobStatus;
    if (status === 'idle') job.start();
    else if (status === 'running' || status === 'stopping') job.resume();
    else store.update((s) => ({ ...s, currentStep: 'finished' }));
    return () => {
      job.dispose();
      clearTimeout(resumeTimer.current);
    };
  }, [bridge, store]);

  const stop = async () => {
    setStopFailed(false);
    if (!(await run.current?.stop())) setStopFailed(true);
  };
  /** Starts the job again after `delay` milliseconds. */
  const again = (/** @type {number} */ delay) => {
    store.update((s) => ({ ...s, jobStatus: 'idle' }));
    resumeTimer.current = window.setTimeout(() => run.current?.start(), delay);
  };
  const keepWaiting = () => run.current?.keepWaiting();
  return { stalled, stopFailed, stop, again, keepWaiting };
}
