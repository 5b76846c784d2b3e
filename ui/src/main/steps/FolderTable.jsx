// @ts-check
// The checked folders with their messages and sizes, and a total of the
// folders that hold mail of their own; virtual folders are marked.
import { formatCount, formatSize } from '../../shared/i18n/format.js';
import { countedTotals, isVirtual } from '../../shared/wizard/folder-tree.js';
import { useText, useWizard } from '../wizard-context.js';

/** @typedef {import('../../shared/wizard/folder-tree.js').FolderDetail} FolderDetail */

const selectLocale = (/** @type {import('../../shared/wizard/records.js').WizardState} */ s) => s.locale;

/**
 * @param {{folders: FolderDetail[]}} props
 */
export function FolderTable({ folders }) {
  const t = useText();
  const locale = useWizard(selectLocale);
  if (!folders.length) return null;
  const total = countedTotals(folders);
  return (
    <div class="table-scroll">
      <table class="folder-table" data-table="folders">
        <thead>
          <tr>
            <th scope="col">{t('preflight.folderHeader')}</th>
            <th scope="col" class="number">
              {t('preflight.messagesHeader')}
            </th>
            <th scope="col" class="number">
              {t('preflight.sizeHeader')}
            </th>
          </tr>
        </thead>
        <tbody>
          {folders.map((folder) => (
            <tr key={folder.name} data-folder={folder.name} class={isVirtual(folder) ? 'virtual' : undefined}>
              <td class="folder-name">
                {String(folder.displayName || folder.name)}
                {isVirtual(folder) && (
                  <span class="tag" data-tag="virtual">
                    {t('preflight.virtualFolder')}
                  </span>
                )}
              </td>
              <td class="number">{formatCount(Number(folder.messages) || 0, locale)}</td>
              <td class="number">{(folder.sizeExact === false ? '≈ ' : '') + formatSize(Number(folder.sizeEstimate) || 0, locale)}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row">{t('preflight.total')}</th>
            <td class="number" data-total="messages">
              {formatCount(total.messages, locale)}
            </td>
            <td class="number" data-total="size">
              {(total.approximate ? '≈ ' : '') + formatSize(total.bytes, locale)}
            </td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
