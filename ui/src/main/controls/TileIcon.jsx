// @ts-check
// Line icons of the start screen's tiles, drawn in the current text colour.

/** Path data of each icon on a 24 × 24 grid. */
const PATHS = {
  migration: ['M16 3l4 4-4 4', 'M20 7H4', 'M8 21l-4-4 4-4', 'M4 17h16'],
  backup: ['M12 3v12', 'M7 10l5 5 5-5', 'M5 21h14'],
  archive: ['M3 4h18v4H3z', 'M5 8v12h14V8', 'M10 12h4'],
  explorer: ['M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14z', 'M21 21l-4.35-4.35'],
};

/**
 * @param {{name: 'migration' | 'backup' | 'archive' | 'explorer'}} props
 */
export function TileIcon({ name }) {
  return (
    <svg class="tile-svg" viewBox="0 0 24 24" width="24" height="24" aria-hidden="true" focusable="false">
      {PATHS[name].map((d) => (
        <path key={d} d={d} fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" />
      ))}
    </svg>
  );
}
