// @ts-check
// Keyboard of the main window: Escape closes the topmost open element, F1
// opens help, Ctrl+, (Cmd+,) the settings.
import { useEffect } from 'preact/hooks';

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
export function useShortcuts({ closeTopmost, openPanel }) {
  useEffect(() => {
    /** @param {KeyboardEvent} event */
    const onKey = (event) => {
      if (event.defaultPrevented || composing(event)) return;
      if (event.key === 'Escape') {
        closeTopmost();
      } else if (event.key === 'F1') {
        event.preventDefault();
        openPanel('help');
      } else if (event.key === ',' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        openPanel('settings');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closeTopmost, openPanel]);
}
