// @ts-check
// Which open element of the main window the Escape key closes.

/** From the topmost down; side panels open one at a time. */
const ESCAPE_ORDER = /** @type {const} */ (['home', 'stepMenu', 'savePopover', 'settings', 'jobs', 'help']);

/** @typedef {typeof ESCAPE_ORDER[number]} Closable */

/**
 * @param {{home: boolean, stepMenu: boolean, savePopover: boolean, panel: string | null, otherModal: boolean}} open
 *   `otherModal`: a modal dialog other than the home question is showing
 * @returns {Closable | null} null: Escape does nothing
 */
export function escapeTarget({ home, stepMenu, savePopover, panel, otherModal }) {
  if (otherModal) return null;
  const isOpen = { home, stepMenu, savePopover, settings: panel === 'settings', jobs: panel === 'jobs', help: panel === 'help' };
  return ESCAPE_ORDER.find((name) => isOpen[name]) ?? null;
}
