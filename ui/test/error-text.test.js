import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errorText, exportFailedText, warningText } from '../src/shared/errors/error-text.js';
import { CERTIFICATE_TEXT, GENERAL_ERROR_TEXT } from '../src/shared/errors/fixed-error-texts.js';
import { text } from '../src/shared/i18n/lookup.js';

const en = (key, values) => text(key, 'en', values);

test('native failures become the user sentence of the first rule that applies', () => {
  const cases = [
    ['disk full with the free bytes after the bar', 'DISK_FULL:/media/usb|1048576', {}, en('errors.diskFull', { free: '1.0 MB' })],
    ['disk full with few free bytes', 'DISK_FULL:/x|524288', {}, en('errors.diskFull', { free: '524 KB' })],
    ['disk full without an amount', 'DISK_FULL:/home/me/backup', {}, en('errors.diskFullNoAmount')],
    ['system text with bytes', 'write: No space left on device, 2048000 bytes available', {}, en('errors.diskFull', { free: '2.0 MB' })],
    ['free space named after "free"', 'ENOSPC: free space 3000000 on volume', {}, en('errors.diskFull', { free: '3.0 MB' })],
    ['the error number is no amount', 'No space left on device (os error 28)', {}, en('errors.diskFullNoAmount')],
    ['vault without keyring', 'VAULT_UNAVAILABLE: keystore-missing', {}, en('errors.vaultKeystoreMissing')],
    ['damaged vault', 'VAULT_UNAVAILABLE: damaged', {}, en('errors.vaultDamaged')],
    [
      'write failure names its folder',
      'WRITE_FAILED: /mnt/nas/mail | Permission denied',
      {},
      en('errors.writeFailed', { folder: '/mnt/nas/mail' }),
    ],
    ['write failure without a cause', 'WRITE_FAILED:/tmp/a', {}, en('errors.writeFailed', { folder: '/tmp/a' })],
    ['recovery file', 'RECOVERY_NOT_WRITTEN: disk', {}, en('recovery.notWritten')],
    ['busy alone', '  Error: BUSY ', {}, en('errors.busy')],
    ['busy with more words is not the code', 'BUSY now', {}, 'BUSY now'],
    ['mixed formats', 'MIXED_EXPORT_FOLDER: eml+mbox', {}, en('errors.plainFolderMixedFormats')],
    ['archives in the folder', 'MIXED_EXPORT_FOLDER: zip', {}, en('errors.plainFolderHoldsArchives')],
    ['known sentence', 'Password must have at least 8 characters', {}, en('errors.passwordTooShort')],
    ['import file', 'Not an exported profile file (.quillbox).', {}, en('errors.importFileInvalid')],
    ['provider alias gets its own text', 'NO [AUTHENTICATIONFAILED] Invalid', { providerId: 'gmx-at' }, en('loginError.provider.gmx')],
    ['app password provider without own text', 'authenticate failed', { providerId: 'qq' }, en('loginError.appPasswordRequired')],
    ['Gmail known by its server', 'Login failed', { providerId: 'generic', imapHost: ' IMAP.gmail.com' }, en('loginError.provider.gmail')],
    ['plain sign-in failure', 'Login failed', { providerId: 'outlook' }, en('loginError.authFailed')],
    ['locked comes before the quota phrase', 'Throttled: quota exceeded', {}, en('loginError.locked')],
    ['lock is not provider specific', '[UNAVAILABLE] try later', { providerId: 'gmail' }, en('loginError.locked')],
    ['unreachable', 'Connection refused (os error 111)', {}, en('loginError.unreachable')],
    ['JSON message', '{"error": "x", "message": "Mailbox is read-only"}', {}, 'Mailbox is read-only'],
    ['JSON message with a brace is not shown', '{"message": "bad {value}"}', {}, GENERAL_ERROR_TEXT.en],
    [
      'fixed phrase',
      'Destination: Quota exceeded',
      {},
      'The destination mailbox is full. Please free up space there or increase the storage limit.',
    ],
    ['internal failure', 'Step failed: xyz', {}, GENERAL_ERROR_TEXT.en],
    ['anything else unchanged', 'Folder Inbox/Old is empty', {}, 'Folder Inbox/Old is empty'],
  ];
  for (const [name, raw, context, expected] of cases) assert.equal(errorText(raw, 'en', context), expected, name);
});

test('a certificate that cannot be verified names the box that turns the check off; other TLS failures do not', () => {
  const namesTheBox = (language) => CERTIFICATE_TEXT[language].replace('{box}', text('account.skipCertCheck', language));
  const unverified = [
    ['self-signed', 'TLS handshake failed with 127.0.0.1:993: certificate verify failed: self-signed certificate'],
    [
      'self-signed in the chain',
      'TLS handshake failed with mail.example:993: certificate verify failed: self-signed certificate in certificate chain',
    ],
    ['unknown issuer', 'TLS handshake failed with mail.example:993: certificate verify failed: unable to get local issuer certificate'],
    ['expired', 'TLS handshake failed with mail.example:993: certificate verify failed: certificate has expired'],
    ['wrong name', 'TLS handshake failed with mail.example:993: certificate verify failed: hostname mismatch'],
    ['the synchroniser’s name check', 'Host 1 failure: hostname verification failed'],
    ['an older self signed wording', 'SSL routines: self signed certificate'],
  ];
  for (const [name, raw] of unverified) {
    assert.equal(errorText(raw, 'en'), namesTheBox('en'), name);
    assert.ok(errorText(raw, 'en').includes('“Do not check the server certificate”'), name);
  }
  for (const language of ['de', 'fr', 'es', 'tr', 'zh']) {
    assert.equal(errorText(unverified[0][1], language), namesTheBox(language), language);
    assert.ok(errorText(unverified[0][1], language).includes(text('account.skipCertCheck', language)), language);
  }
  const otherTls = [
    ['wrong port', 'TLS handshake failed with mail.example:143: wrong version number'],
    ['a client certificate the server wants', 'TLS handshake failed with mail.example:993: sslv3 alert certificate unknown'],
  ];
  for (const [name, raw] of otherTls) assert.equal(errorText(raw, 'en'), en('loginError.tls'), name);
});

test('error sentences come in the user language', () => {
  assert.equal(errorText('DISK_FULL:/x|1048576', 'fr'), text('errors.diskFull', 'fr', { free: '1,0 Mo' }));
  assert.equal(errorText('Step failed', 'zh'), GENERAL_ERROR_TEXT.zh);
  assert.equal(errorText('imap host is required', 'de'), 'Bitte geben Sie die Adresse des Mailservers ein.');
});

test('warning lines translate only a full drive and a failed write', () => {
  assert.equal(warningText('DISK_FULL:/x|1048576', 'en'), en('errors.diskFull', { free: '1.0 MB' }));
  assert.equal(warningText('WRITE_FAILED:/y|io', 'en'), en('errors.writeFailed', { folder: '/y' }));
  assert.equal(warningText('Login failed for folder X', 'en'), 'Login failed for folder X');
});

test('export failures carry their prefix', () => {
  assert.equal(exportFailedText('BUSY', 'en'), `Export failed: ${en('errors.busy')}`);
});
