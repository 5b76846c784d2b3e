// @ts-check
// Saved jobs and history of an older version lived in local storage; they
// move into the database once. A key is removed only when the database
// already has rows or the move succeeded; failures leave it for next time.

/** The two legacy keys and the commands that read and take their contents. */
const LEGACY_MOVES = [
  { key: 'quillbox_profiles', load: 'db_load_profiles', migrate: 'db_migrate_profiles', argument: 'profilesJson' },
  { key: 'quillbox_history', load: 'db_load_history', migrate: 'db_migrate_history', argument: 'historyJson' },
];

/**
 * @param {Storage} storage
 * @param {(command: string, args?: Record<string, unknown>) => Promise<any>} invoke
 */
export async function moveLegacyData(storage, invoke) {
  for (const move of LEGACY_MOVES) {
    const stored = storage.getItem(move.key);
    if (stored === null) continue;
    try {
      const rows = await invoke(move.load);
      if (!Array.isArray(rows) || rows.length === 0) await invoke(move.migrate, { [move.argument]: stored });
      storage.removeItem(move.key);
    } catch {
      // The key stays and the move is tried again at the next start.
    }
  }
}
