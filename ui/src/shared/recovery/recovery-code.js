// @ts-check
// Recovery codes as people type, paste and read them: 32 characters of an
// alphabet without look-alikes (no I, O, 0, 1), shown as eight groups of four.

/** Characters a code is made of. */
const CODE_CHARACTER = '[A-HJ-NP-Z2-9]';

/** Characters of a complete code, without separators. */
export const CODE_LENGTH = 32;

/** Characters per group of the display form. */
const GROUP = 4;

/** The code field's placeholder: eight groups of four X. */
export const CODE_PLACEHOLDER = Array.from({ length: CODE_LENGTH / GROUP }, () => 'XXXX').join('-');

/**
 * A complete code inside other text: eight groups of four, at most three
 * other characters between groups, the first group at the start or after a
 * character that is neither letter nor digit.
 */
const CODE_IN_TEXT = new RegExp(
  `(?:^|[^A-Z0-9])(${CODE_CHARACTER}{${GROUP}}(?:[^A-Z0-9]{0,3}${CODE_CHARACTER}{${GROUP}}){${CODE_LENGTH / GROUP - 1}})`,
);

/** @param {string} value @returns {string} NFKC, upper case */
const folded = (value) => value.normalize('NFKC').toUpperCase();

/**
 * The code's characters: NFKC, upper case, everything but A–Z and 0–9 removed.
 * @param {string} value
 */
export function normaliseCode(value) {
  return folded(value).replace(/[^A-Z0-9]/g, '');
}

/**
 * The display form of what was typed so far: groups of four joined by "-",
 * at most a whole code long.
 * @param {string} value
 */
export function displayCode(value) {
  const characters = normaliseCode(value).slice(0, CODE_LENGTH);
  return (characters.match(new RegExp(`.{1,${GROUP}}`, 'g')) ?? []).join('-');
}

/** @param {string} value @returns {boolean} whether it normalises to a whole code */
export function isCompleteCode(value) {
  return normaliseCode(value).length === CODE_LENGTH;
}

/**
 * The display form of a complete code found in pasted text, else null.
 * @param {string} value
 */
export function findCode(value) {
  const found = CODE_IN_TEXT.exec(folded(value));
  return found ? displayCode(found[1]) : null;
}

/**
 * The recovery file that belongs to an archive: its file name + ".recovery".
 * @param {string} archivePath
 */
export function recoveryFileName(archivePath) {
  const name =
    archivePath
      .replace(/[\\/]+$/, '')
      .split(/[\\/]/)
      .pop() ?? archivePath;
  return `${name}.recovery`;
}

/** Native answers of the recovery look-up and their sentences. */
const RECOVERY_ERRORS = [
  ['RECOVERY_WRONG', 'decrypt.recoveryWrong'],
  ['RECOVERY_MISSING', 'decrypt.recoveryMissing'],
  ['RECOVERY_DAMAGED', 'decrypt.recoveryDamaged'],
  ['RECOVERY_STALE', 'decrypt.recoveryStale'],
];

/**
 * The dictionary key of a failed look-up, or null when the failure is none
 * of the recovery file's own answers.
 * @param {string} failure
 */
export function recoveryErrorKey(failure) {
  return RECOVERY_ERRORS.find(([word]) => failure.includes(word))?.[1] ?? null;
}

/**
 * The recovery code as a text file: what it is, which archive it opens and
 * how to keep it.
 * @param {string} archivePath @param {string} code
 * @param {(key: string, values?: Record<string, string | number>) => string} t texts in the page's language
 * @returns {{name: string, contents: string}} the default file name and the file's text
 */
export function recoveryFileText(archivePath, code, t) {
  const archive = recoveryFileName(archivePath).replace(/\.recovery$/, '');
  const file = recoveryFileName(archivePath);
  const lines = [
    t('recovery.fileHeading'),
    '',
    t('recovery.fileArchive', { name: archive }),
    t('recovery.fileCode', { code: displayCode(code) }),
    '',
    t('recovery.intro'),
    t('recovery.keepApart'),
    '',
    t('recovery.fileHint', { file }),
    t('recovery.bothFiles', { file }),
    '',
    t('recovery.noPassword'),
    '',
  ];
  return { name: `recovery-code-${archive.replace(/\.qbvault$/i, '')}.txt`, contents: lines.join('\n') };
}
