// @ts-check
// An option the next options screen should point at once it opens (the
// check step's "go to the option" button).

/** @type {string | null} */
let pending = null;

/** @param {string} option */
export function highlightOnArrival(option) {
  pending = option;
}

/** @returns {string | null} the option to point at, once */
export function takeHighlight() {
  const option = pending;
  pending = null;
  return option;
}
