import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DICTIONARY } from '../src/shared/i18n/dictionary.js';
import { LANGUAGES } from '../src/shared/i18n/languages.js';
import { countText, fillPlaceholders, lookupText } from '../src/shared/i18n/lookup.js';

const english = DICTIONARY.en;
const placeholders = (text) => [...text.matchAll(/\{([A-Za-z]+)\}/g)].map((m) => m[1]).sort();

test('every language has exactly the English keys, each with a text', () => {
  for (const { code } of LANGUAGES) {
    const table = DICTIONARY[code];
    assert.deepEqual(Object.keys(table).sort(), Object.keys(english).sort(), code);
    for (const [key, value] of Object.entries(table)) assert.equal(typeof value, 'string', `${code} ${key}`);
  }
});

test('every translation uses the same placeholders as the English text', () => {
  for (const { code } of LANGUAGES) {
    for (const [key, value] of Object.entries(english)) {
      assert.deepEqual(placeholders(DICTIONARY[code][key]), placeholders(value), `${code} ${key}`);
    }
  }
});

test('the product is called Quillbox wherever a text names it', () => {
  for (const { code } of LANGUAGES) {
    for (const [key, value] of Object.entries(DICTIONARY[code])) {
      if (/quill/i.test(value)) assert.match(value, /Quillbox/, `${code} ${key}`);
    }
  }
});

test('the English texts that are fixed word for word', () => {
  const fixed = {
    'errors.diskFull':
      'There is not enough space left on the drive ({free} free). The job was stopped. Free up some space and try again. A backup carries on where it stopped.',
    'errors.writeFailed':
      'Quillbox could not write to the folder “{folder}”. The job was stopped. Check that the folder is still reachable (for example a USB drive or network drive) and that you are allowed to save there, then try again. A backup continues where it stopped.',
    'errors.busy': 'An archive is being made already. Wait until it is finished, then try again.',
    'errors.runCheckAgain': 'The mailbox check is missing or no longer matches your selection. Go back to step 3 and run the check again.',
    'errors.folderNotFromSession':
      'Quillbox only deletes folders it created itself in this session. If you want, you can delete this folder yourself in Finder or Explorer.',
    'errors.importFileTooLarge': 'The file is too large for a Quillbox export file (5 MB at most). Choose the right .quillbox file.',
    'errors.vaultDamaged':
      'The password vault is damaged or cannot be read. Your jobs are not affected. You can reset the saved passwords and enter them again afterwards.',
    'errors.plainFolderHoldsArchives':
      'The folder was not deleted: it also holds ZIP or encrypted archive files. Move them out first, then you can delete the folder.',
    'loginError.authFailed':
      'The sign-in was not accepted. Check password and user name — easiest by signing in once to your provider’s webmail.',
    'loginError.appPasswordRequired':
      'Your provider does not accept your normal password here. You need an app password — the steps are under “How to”.',
    'loginError.locked': 'Your account is temporarily locked or there were too many attempts. Wait about 30 minutes and try again.',
    'loginError.tls':
      'The secure connection to the server could not be set up. Check that port and encryption match (993 with SSL/TLS, 143 with STARTTLS) and that your computer’s clock is right.',
    'loginError.unreachable': 'The mail server cannot be reached. Check your internet connection and the server address.',
    'verify.incomplete': '{n} emails are missing from the copy.',
    'verify.unchecked': 'The copy could not be fully checked.',
  };
  for (const [key, value] of Object.entries(fixed)) assert.equal(english[key], value, key);
});

test('lookup falls back to English, then to the key', () => {
  const key = 'wizard.help';
  const saved = DICTIONARY.de[key];
  delete DICTIONARY.de[key];
  try {
    assert.equal(lookupText(key, 'de'), english[key]);
  } finally {
    DICTIONARY.de[key] = saved;
  }
  assert.equal(lookupText('no.such.key', 'fr'), 'no.such.key');
  assert.equal(lookupText(key, 'xx'), english[key]);
});

test('countText takes the singular form only for one, and formats the count', () => {
  assert.equal(countText('verify.complete', 1, 'en'), english['verify.complete.one']);
  assert.equal(countText('verify.complete', 2, 'en'), 'All 2 emails are in the copy.');
  assert.equal(countText('verify.incomplete', 12345, 'de'), '12.345 E-Mails fehlen in der Kopie.');
  assert.equal(countText('verify.unchecked', 1, 'en'), english['verify.unchecked']);
});

test('fillPlaceholders fills known names and leaves the others', () => {
  assert.equal(fillPlaceholders('{a} and {b} and {a}', { a: 'x' }), 'x and {b} and x');
  assert.equal(fillPlaceholders('{folder}', { folder: '<b>$&</b>' }), '<b>$&</b>');
  assert.equal(fillPlaceholders('{n2} {}', { n2: 'no' }), '{n2} {}');
});
