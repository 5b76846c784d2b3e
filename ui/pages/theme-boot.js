// @ts-check
// Runs before the page is built, so a dark scheme never flashes light first.
// A plain script (not a module) so that it blocks the first paint.
try {
  const theme = JSON.parse(localStorage.getItem('quillbox_settings') || '{}').theme || 'system';
  const dark = theme === 'dark' || (theme === 'system' && matchMedia('(prefers-color-scheme: dark)').matches);
  document.documentElement.classList.toggle('dark', dark);
} catch {
  // Unreadable settings: the light scheme until the page applies the defaults.
}
