// @ts-check
// Time texts built from dictionary words: time left and relative age.
import { formatUnits, joinWords } from './format.js';
import { lookupText } from './lookup.js';

/**
 * "running.timeLeft" + hours and minutes + "running.timeLeftSuffix"; under a
 * minute its own text.
 * @param {number} seconds
 * @param {string} locale
 * @returns {string}
 */
export function formatTimeLeft(seconds, locale) {
  if (seconds < 60) return lookupText('running.timeLeftUnderMinute', locale);
  const totalMinutes = Math.round(seconds / 60);
  const hours = Math.floor(totalMinutes / 60);
  const minutes = totalMinutes % 60;
  /** @type {Array<[number, number]>} */
  const amounts =
    hours === 0
      ? [[minutes, 1]]
      : minutes === 0
        ? [[hours, 0]]
        : [
            [hours, 0],
            [minutes, 1],
          ];
  return joinWords(locale, [
    lookupText('running.timeLeft', locale),
    formatUnits(amounts, locale),
    lookupText('running.timeLeftSuffix', locale),
  ]);
}

/** Age steps: the largest unit that fits, in seconds, with its text keys. */
const AGE_STEPS = [
  { seconds: 86400, prefix: 'jobs.daysAgoPrefix', suffix: 'jobs.daysAgoSuffix' },
  { seconds: 3600, prefix: 'jobs.hoursAgoPrefix', suffix: 'jobs.hoursAgoSuffix' },
  { seconds: 60, prefix: 'jobs.minutesAgoPrefix', suffix: 'jobs.minutesAgoSuffix' },
];

/**
 * How long ago a moment was: "just now", or minutes, hours or days.
 * @param {Date | string | number} then
 * @param {string} locale
 * @param {number} [now] milliseconds since the epoch
 * @returns {string}
 */
export function formatRelativeAge(then, locale, now = Date.now()) {
  const age = Math.max(0, (now - new Date(then).getTime()) / 1000);
  const step = AGE_STEPS.find((candidate) => age >= candidate.seconds);
  if (!step) return lookupText('jobs.justNow', locale);
  return joinWords(locale, [lookupText(step.prefix, locale), String(Math.floor(age / step.seconds)), lookupText(step.suffix, locale)]);
}
