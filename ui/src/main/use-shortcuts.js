// @ts-check
// Keyboard of the main window: Escape closes the topmost open element, F1
// opens help, Ctrl+, (Cmd+,) the settings. The window event
// TOGGLE_JOBS_EVENT (raised by the start screen) toggles the jobs panel.
import { useEffect, useRef } from 'preact/hooks';

export const TOGGLE_JOBS_EVENT = 'quillbox:toggle-jobs';

/**
 * @param {KeyboardEvent} event
 * @returns {boolean} an input method is composing text
 */
function composing(event) {
  return event.isComposing || event.keyCode === 229;
}

/**
 * @param {{closeTopmost: () => void, openPanel: (panel: string) => void}} actions
 */
export function useShortcuts(actions) {
  // The listener stays registered and reads the newest actions: a key pressed
  // right after a render must not reach the handlers of the render before.
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    /** @param {KeyboardEvent} event */
    const onKey = (event) => {
      if (event.defaultPrevented || composing(event)) return;
      if (event.key === 'Escape') {
        latest.current.closeTopmost();
      } else if (event.key === 'F1') {
        event.preventDefault();
        latest.current.openPanel('help');
      } else if (event.key === ',' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        latest.current.openPanel('settings');
      }
    };
    const onToggleJobs = () => latest.current.openPanel('jobs');
    window.addEventListener('keydown', onKey);
    window.addEventListener(TOGGLE_JOBS_EVENT, onToggleJobs);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener(TOGGLE_JOBS_EVENT, onToggleJobs);
    };
  }, []);
}
