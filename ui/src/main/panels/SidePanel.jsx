// A panel that slides in from the right over the dimmed page.

/**
 * @param {{title: string, name: string, closing: boolean, onClose: () => void, closeLabel: string,
 *   children: any}} props
 */
export function SidePanel({ title, name, closing, onClose, closeLabel, children }) {
  return (
    <div class={closing ? 'panel-layer closing' : 'panel-layer'}>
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
