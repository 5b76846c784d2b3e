// @ts-check
// The two kinds of notices of the explorer page: the frame's notes (at most
// four, a text shown once) and the reader's timed cards.

/** @typedef {'info' | 'warning' | 'error'} NoticeKind */
/** @typedef {{id: number, kind: NoticeKind, text: string}} Note */
/**
 * @typedef {{id: number, kind: NoticeKind, title: string, text: string, lasting?: boolean,
 *   action?: {label: string, run: () => void}, shownAt: number}} Card
 */

/** Notes shown at once. */
export const MAX_NOTES = 4;
/** Cards shown at once. */
export const MAX_CARDS = 4;
/** How long an info card stays (ms). */
export const CARD_LIFETIME_MS = 8000;
/** Least time left when a paused card resumes (ms). */
export const CARD_RESUME_MIN_MS = 2000;

let lastId = 0;
/** A fresh notice id. */
export const nextNoticeId = () => ++lastId;

/**
 * The notes after adding one: a text already shown is not added again; the
 * oldest drops out beyond four.
 * @param {Note[]} notes
 * @param {NoticeKind} kind
 * @param {string} text
 * @returns {Note[]}
 */
export function addNote(notes, kind, text) {
  if (notes.some((n) => n.text === text)) return notes;
  return [...notes, { id: nextNoticeId(), kind, text }].slice(-MAX_NOTES);
}

/**
 * The cards after adding one. An equal card (kind, title, text) is not added;
 * an equal info card restarts its timer (a new shownAt). Beyond four, the
 * oldest info card goes, else the oldest card.
 * @param {Card[]} cards
 * @param {Omit<Card, 'id' | 'shownAt'>} card
 * @param {number} now
 * @returns {Card[]}
 */
export function addCard(cards, card, now) {
  const same = cards.find((c) => c.kind === card.kind && c.title === card.title && c.text === card.text);
  if (same) return same.kind === 'info' ? cards.map((c) => (c === same ? { ...c, shownAt: now } : c)) : cards;
  const next = [...cards, { ...card, id: nextNoticeId(), shownAt: now }];
  if (next.length <= MAX_CARDS) return next;
  const info = next.findIndex((c) => c.kind === 'info');
  const drop = info >= 0 && info < next.length - 1 ? info : 0;
  return next.filter((_, i) => i !== drop);
}
