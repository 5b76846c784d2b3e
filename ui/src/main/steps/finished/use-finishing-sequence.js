// @ts-check
// The finished step's sequence: the transfer, then the check items one by
// one, then the packaging, then "done"; and what the packaging has made.
import { useEffect, useRef, useState } from 'preact/hooks';

/** Pauses of the sequence, in milliseconds. */
const ITEM_MS = 300;
const AFTER_ITEMS_MS = 800;
const NO_ITEMS_MS = 500;
const SYNC_MS = 600;
const AFTER_PACKAGE_MS = 800;

/** @typedef {'sync' | 'verify' | 'package' | 'done'} Phase */

/**
 * @param {{normal: boolean, itemCount: number, packaging: boolean}} job `normal`: not a test run, not stopped or
 *   failed; `packaging`: a ZIP or an encrypted archive is to be made
 * @returns {{phase: Phase, shownItems: number, packagingEnded: () => void}} `packagingEnded`: the archive was made
 *   or skipped
 */
export function useFinishingSequence({ normal, itemCount, packaging }) {
  const [phase, setPhase] = useState(/** @type {Phase} */ (normal ? 'sync' : 'done'));
  const [shownItems, setShownItems] = useState(0);
  const timers = useRef(/** @type {number[]} */ ([]));
  const later = (/** @type {() => void} */ action, /** @type {number} */ ms) => timers.current.push(window.setTimeout(action, ms));
  useEffect(
    () => () => {
      for (const timer of timers.current) clearTimeout(timer);
    },
    [],
  );

  useEffect(() => {
    if (normal) later(() => setPhase('verify'), SYNC_MS);
  }, []);
  useEffect(() => {
    if (phase !== 'verify') return;
    if (shownItems < itemCount) later(() => setShownItems((n) => n + 1), ITEM_MS);
    else later(() => setPhase(packaging ? 'package' : 'done'), itemCount ? AFTER_ITEMS_MS : NO_ITEMS_MS);
  }, [phase, shownItems]);

  const packagingEnded = () => {
    if (phase === 'package') later(() => setPhase('done'), AFTER_PACKAGE_MS);
  };
  return { phase, shownItems, packagingEnded };
}
