// @ts-check
// A provider's coloured letter.

/** Badge colours; a provider takes one by its id. */
const COLOURS = ['#d93025', '#0a66c2', '#6b2fb3', '#0f9d58', '#e8710a', '#00838f', '#c2185b', '#5d4037', '#3949ab'];

/**
 * @param {string} id
 * @returns {string}
 */
function colourOf(id) {
  let sum = 0;
  for (const char of id) sum = (sum * 31 + char.charCodeAt(0)) % 9973;
  return COLOURS[sum % COLOURS.length];
}

/**
 * @param {{id: string, name: string}} props
 */
export function ProviderBadge({ id, name }) {
  const manual = id === 'generic' || id === 'other';
  return (
    <span class="provider-badge" aria-hidden="true" style={{ background: manual ? 'var(--muted)' : colourOf(id) }}>
      {manual ? '…' : Array.from(name)[0]?.toUpperCase()}
    </span>
  );
}
