// @ts-check
// Keyboard of the main window: Escape closes the topmost open element, F1
// opens help, Ctrl+, (Cmd+,) the settings.
import { useEffect, useRef } from 'preact/hooks';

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
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
