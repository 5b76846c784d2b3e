// @ts-check
// A panel that slides in from the right over the dimmed page.

/**
 * @param {{title: string, name: string, closing: boolean, onClose: () => void, closeLabel: string,
 *   children: any}} props
 */
export function SidePanel({ title, name, closing, onClose, closeLabel, children }) {
  return (
    <div class={closing ? 'panel-layer closing' : 'panel-layer'}>
      {/* biome-ignore lint/a11y/noStaticElementInteractions: a click beside the panel closes it; Escape does for the keyboard */}
      {/* biome-ignore lint/a11y/useKeyWithClickEvents: Escape closes the panel (the main window's keyboard) */}
      <div class="panel-dim" onClick={onClose} />
      <aside class="side-panel" data-panel-name={name} role="dialog" aria-label={title}>
        <header class="panel-header">
          <h2>{title}</h2>
          <button type="button" class="icon-button" aria-label={closeLabel} onClick={onClose}>
            ×
          </button>
        </header>
        <div class="panel-body scrollable">{children}</div>
      </aside>
    </div>
  );
}
