// @ts-check
// The folders to copy, as a tree with checkboxes, and their totals.
import { formatCount, formatSize } from '../../shared/i18n/format.js';
import { descendantsOf, selectableNames, visibleRows } from '../../shared/wizard/folder-tree.js';
import { useText, useWizard } from '../wizard-context.js';

const selectLocale = (/** @type {Record<string, any>} */ s) => s.locale;

/**
 * @param {{rows: import('../../shared/wizard/folder-tree.js').FolderRow[], folders: Record<string, any>[],
 *   selected: Set<string>, collapsed: Set<string>, preview: Map<string, number> | null,
 *   onSelected: (next: Set<string>) => void, onCollapsed: (next: Set<string>) => void}} props
 */
export function FolderTree({ rows, folders, selected, collapsed, preview, onSelected, onCollapsed }) {
  const t = useText();
  const locale = useWizard(selectLocale);
  const selectable = selectableNames(/** @type {any} */ (folders));
  const allSelected = selectable.length > 0 && selectable.every((name) => selected.has(name));
  const toggle = (/** @type {string} */ name) => {
    const next = new Set(selected);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    onSelected(next);
  };
  const toggleOpen = (/** @type {string} */ name) => {
    const next = new Set(collapsed);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    onCollapsed(next);
  };
  const selectAll = () => {
    const next = new Set(selected);
    for (const name of selectable) {
      if (allSelected) next.delete(name);
      else next.add(name);
    }
    onSelected(next);
  };
  return (
    <div class="table-scroll">
      <table class="folder-tree" data-table="folder-tree">
        <thead>
          <tr>
            <th scope="col">
              <label class="tree-check">
                <input type="checkbox" data-action="select-all" checked={allSelected} onChange={selectAll} />
                <span>{t(allSelected ? 'options.deselectAll' : 'options.selectAll')}</span>
              </label>
            </th>
            <th scope="col" class="number">
              {t('options.msgs')}
            </th>
            <th scope="col" class="number">
              {t('options.size')}
            </th>
          </tr>
        </thead>
        <tbody>
          {visibleRows(rows, collapsed).map((row) => {
            const isParent = row.children.length > 0;
            const closed = collapsed.has(row.name);
            const below = isParent && closed ? descendantsOf(rows, row.name).filter((name) => selected.has(name)).length : 0;
            const messages = Number(row.folder.messages) || 0;
            const kept = preview?.get(row.name);
            const chosen = selected.has(row.name);
            return (
              <tr
                key={row.name}
                data-folder={row.name}
                class={chosen ? 'selected' : ''}
                onClick={(event) => {
                  if (/** @type {HTMLElement} */ (event.target).closest('input, button')) return;
                  if (isParent) toggleOpen(row.name);
                  else toggle(row.name);
                }}
              >
                <td>
                  <div class="tree-cell" style={{ paddingLeft: `${12 + 16 * row.depth}px` }}>
                    {isParent ? (
                      <button
                        type="button"
                        class="tree-toggle"
                        aria-expanded={!closed}
                        aria-label={t(closed ? 'options.expandFolder' : 'options.collapseFolder')}
                        onClick={() => toggleOpen(row.name)}
                      >
                        {closed ? '▸' : '▾'}
                      </button>
                    ) : (
                      <span class="tree-toggle-space" />
                    )}
                    <input
                      type="checkbox"
                      aria-label={row.label}
                      data-folder-check={row.name}
                      checked={chosen}
                      onChange={() => toggle(row.name)}
                    />
                    <span class="folder-label">{row.label}</span>
                    {row.skippable && !chosen && <span class="tag">{t('options.skipped')}</span>}
                    {below > 0 && <span class="tag accent">{t('options.subfoldersSelected', { n: below })}</span>}
                  </div>
                </td>
                <td class="number">
                  {kept !== undefined ? (
                    <span data-preview={String(kept)}>
                      {formatCount(kept, locale)} <span class="muted">{t('options.ofTotal', { n: formatCount(messages, locale) })}</span>
                    </span>
                  ) : (
                    formatCount(messages, locale)
                  )}
                </td>
                <td class="number">
                  {(row.folder.sizeExact === false ? '≈ ' : '') + formatSize(Number(row.folder.sizeEstimate) || 0, locale)}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
