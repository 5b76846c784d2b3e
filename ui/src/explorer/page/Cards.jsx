// @ts-check
// The reader's notice cards: info cards close by themselves after eight
// seconds unless lasting; the timer pauses while the pointer or focus is on
// the card and resumes with at least two seconds left.
import { useEffect, useRef } from 'preact/hooks';
import { CARD_LIFETIME_MS, CARD_RESUME_MIN_MS } from './notices.js';

/** @typedef {import('./notices.js').Card} Card */

/** @param {{card: Card, closeLabel: string, onClose: (id: number) => void}} props */
function CardView({ card, closeLabel, onClose }) {
  const timer = useRef(
    /** @type {{left: number, started: number, handle?: ReturnType<typeof setTimeout>}} */ ({ left: CARD_LIFETIME_MS, started: 0 }),
  );
  const timed = card.kind === 'info' && !card.lasting;
  const start = () => {
    if (!timed) return;
    clearTimeout(timer.current.handle);
    timer.current.started = Date.now();
    timer.current.handle = setTimeout(() => onClose(card.id), timer.current.left);
  };
  const pause = () => {
    if (!timed || timer.current.handle === undefined) return;
    clearTimeout(timer.current.handle);
    timer.current.handle = undefined;
    timer.current.left = Math.max(CARD_RESUME_MIN_MS, timer.current.left - (Date.now() - timer.current.started));
  };
  useEffect(() => {
    timer.current.left = CARD_LIFETIME_MS;
    start();
    return () => clearTimeout(timer.current.handle);
  }, [card.shownAt]);
  return (
    // biome-ignore lint/a11y/noStaticElementInteractions: hovering only holds the card's lifetime; it is no control
    <div
      class={`card card-${card.kind}`}
      role={card.kind === 'error' ? 'alert' : 'status'}
      onMouseEnter={pause}
      onMouseLeave={start}
      onFocusIn={pause}
      onFocusOut={start}
    >
      <div class="card-body">
        <strong>{card.title}</strong>
        <p>{card.text}</p>
        {card.action && (
          <button
            type="button"
            onClick={() => {
              card.action?.run();
              onClose(card.id);
            }}
          >
            {card.action.label}
          </button>
        )}
      </div>
      <button type="button" class="icon-button" aria-label={closeLabel} onClick={() => onClose(card.id)}>
        ×
      </button>
    </div>
  );
}

/** @param {{cards: Card[], closeLabel: string, onClose: (id: number) => void}} props */
export function Cards({ cards, closeLabel, onClose }) {
  if (cards.length === 0) return null;
  return (
    <div class="cards" id="viewer-cards">
      {cards.map((card) => (
        <CardView key={card.id} card={card} closeLabel={closeLabel} onClose={onClose} />
      ))}
    </div>
  );
}
