// @ts-check
// Small reassurances under a step's heading ("Read-only access", …).

/**
 * @param {{items: string[]}} props
 */
export function TrustMarks({ items }) {
  return (
    <ul class="trust-marks">
      {items.map((item) => (
        <li key={item}>
          <span class="trust-check" aria-hidden="true">
            ✓
          </span>
          {item}
        </li>
      ))}
    </ul>
  );
}
