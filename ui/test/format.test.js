import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatDuration, formatSize } from '../src/shared/i18n/format.js';
import { detectLanguage } from '../src/shared/i18n/languages.js';
import { formatRelativeAge, formatTimeLeft } from '../src/shared/i18n/time-texts.js';

test('sizes use decimal units with the locale grouping', () => {
  const cases = [
    [999_999, 'en', '1,000 KB'],
    [1_000_000, 'en', '1.0 MB'],
    [1_500_000_000, 'en', '1.50 GB'],
    [524_288, 'en', '524 KB'],
    [-5, 'en', '0 KB'],
    [2_500_000, 'fr', '2,5 Mo'],
    [2_500_000, 'de', '2,5 MB'],
  ];
  for (const [bytes, locale, expected] of cases) assert.equal(formatSize(bytes, locale), expected, `${bytes} ${locale}`);
});

test('durations show the two largest units in the language', () => {
  const cases = [
    [3725, 'en', '1 h 2 min'],
    [65, 'en', '1 min 5 s'],
    [42, 'en', '42 s'],
    [3725, 'de', '1 Std. 2 Min.'],
    [65, 'tr', '1 dk 5 sn'],
    [3725, 'zh', '1小时 2分'],
  ];
  for (const [seconds, locale, expected] of cases) assert.equal(formatDuration(seconds, locale), expected, `${seconds} ${locale}`);
});

test('time left rounds to minutes and drops zero minutes', () => {
  assert.equal(formatTimeLeft(30, 'en'), 'less than a minute left');
  assert.equal(formatTimeLeft(150, 'en'), 'about 3 min left');
  assert.equal(formatTimeLeft(7200, 'en'), 'about 2 h left');
  assert.equal(formatTimeLeft(3900, 'de'), 'noch etwa 1 Std. 5 Min.');
});

test('relative age picks the largest whole unit', () => {
  const now = Date.parse('2024-05-10T12:00:00Z');
  assert.equal(formatRelativeAge(now - 30_000, 'en', now), 'just now');
  assert.equal(formatRelativeAge(now - 5 * 60_000, 'en', now), '5 min ago');
  assert.equal(formatRelativeAge(now - 3 * 3600_000, 'de', now), 'vor 3 Std.');
  assert.equal(formatRelativeAge(now - 2 * 86400_000, 'zh', now), '2天前');
});

test('the browser language chooses one of the six, English otherwise', () => {
  const cases = [
    ['pt-BR', 'en'],
    ['zh-TW', 'zh'],
    ['de-AT', 'de'],
    ['TR', 'tr'],
    [undefined, 'en'],
    ['en-GB', 'en'],
  ];
  for (const [tag, expected] of cases) assert.equal(detectLanguage(tag), expected, String(tag));
});
