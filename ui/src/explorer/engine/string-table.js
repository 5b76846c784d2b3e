// @ts-check
// Texts kept once however often they occur: senders, recipients and subjects
// of a mailbox repeat, and each is stored as a number into this table.

/**
 * The text as a string of its own. A string cut from a longer one (by
 * `split`, `slice` or `trim`) may share the longer one's memory and keep all of
 * it alive, a whole message head for one subject; joining it with one more
 * character and cutting that off again makes a fresh copy in every engine.
 * @param {string} text
 */
export function ownString(text) {
  return text.length < 2 ? text : `${text} `.slice(0, -1);
}

export function createStringTable() {
  /** @type {Map<string, number>} */
  const numbers = new Map([['', 0]]);
  /** @type {string[]} */
  const texts = [''];
  return {
    /**
     * The number of a text, given when it is first seen.
     * @param {string} text
     */
    intern(text) {
      let number = numbers.get(text);
      if (number === undefined) {
        const own = ownString(text);
        number = texts.length;
        texts.push(own);
        numbers.set(own, number);
      }
      return number;
    },
    /** @param {number} number */
    text: (number) => texts[number],
    /** Distinct texts held. */
    get size() {
      return texts.length;
    },
  };
}
