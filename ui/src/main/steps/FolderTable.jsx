// @ts-check
// The checked folders with their messages and sizes, and a total.
import { formatCount, formatSize } from '../../shared/i18n/format.js';
import { useText, useWizard } from '../wizard-context.js';

const selectLocale = (/** @type {Record<string, any>} */ s) => s.locale;

/**
 * @param {{folders: Record<string, any>[]}} props
 */
export function FolderTable({ folders }) {
  const t = useText();
  const locale = useWizard(selectLocale);
  if (!folders.length) return null;
  const messages = folders.reduce((sum, folder) => sum + (Number(folder.messages) || 0), 0);
  const bytes = folders.reduce((sum, folder) => sum + (Number(folder.sizeEstimate) || 0), 0);
  const anyEstimate = folders.some((folder) => folder.sizeExact === false);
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
            <tr key={folder.name} data-folder={folder.name}>
              <td class="folder-name">{String(folder.displayName || folder.name)}</td>
              <td class="number">{formatCount(Number(folder.messages) || 0, locale)}</td>
              <td class="number">
                {(folder.sizeExact === false ? '≈ ' : '') + formatSize(Number(folder.sizeEstimate) || 0, locale)}
              </td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row">{t('preflight.total')}</th>
            <td class="number">{formatCount(messages, locale)}</td>
            <td class="number">{(anyEstimate ? '≈ ' : '') + formatSize(bytes, locale)}</td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
