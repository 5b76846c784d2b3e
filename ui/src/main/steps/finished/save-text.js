// @ts-check
// Saving a text the user asked for: the save dialog, then the file written as
// UTF-8 (".log" and ".txt" with a byte-order mark). Cancelling does nothing.
// There is no download fallback: a file is only written where the user chose.

/**
 * @param {{plugin: (operation: string, args?: Record<string, unknown>) => Promise<any>}} bridge
 * @param {{name: string, title: string, filter: string, allFiles: string, contents: string}} file
 * @returns {Promise<boolean>} true when written, false when cancelled
 */
export async function saveTextFile(bridge, { name, title, filter, allFiles, contents }) {
  const extension = name.slice(name.lastIndexOf('.') + 1);
  const path = await bridge.plugin('dialog|save', {
    title,
    defaultPath: name,
    filters: [
      { name: filter, extensions: [extension] },
      { name: allFiles, extensions: ['*'] },
    ],
  });
  if (!path) return false;
  const bom = extension === 'log' || extension === 'txt' ? '\uFEFF' : '';
  await bridge.plugin('fs|write_text_file', { path, contents: bom + contents });
  return true;
}
