// @ts-check
// Short notes shown under a chosen provider, in the user's language: what
// is special about signing in there. German has its own texts; French,
// Spanish, Turkish and Chinese tell the user which user name to take.

/** English notes (also the fallback of every language without its own). */
const NOTES = {
  gmail: 'Use an app password, not your normal Google password.',
  outlook: 'Sign in with Microsoft in your browser; passwords are no longer accepted.',
  microsoft365: 'Sign in with Microsoft in your browser. Your administrator may have to allow IMAP access.',
  yahoo: 'Use an app password created under Account security.',
  icloud: 'Use an app-specific password from your Apple Account.',
  protonmail: 'Proton Mail Bridge must be running on this computer. Use the password that Bridge shows.',
  gmx: 'Allow IMAP access in the GMX settings first.',
  'gmx-at': 'Allow IMAP access in the GMX settings first.',
  'gmx-ch': 'Allow IMAP access in the GMX settings first.',
  webde: 'Allow IMAP access in the WEB.DE settings first.',
  tonline: 'Use the e-mail password set up for mail programs, not your Telekom login password.',
  freenet: 'Allow access for external mail programs in the freenet settings first.',
  tim: 'TIM uses port 143 with STARTTLS.',
  'aruba-pec': 'Certified mail (PEC) mailbox: use the full PEC address as user name.',
  jazztel: 'Jazztel mail is hosted by Google: use an app password.',
  qq: 'Use the authorisation code from the QQ Mail settings, not your QQ password.',
  netease163: 'Use the authorisation code from the mail settings, not your login password.',
  netease126: 'Use the authorisation code from the mail settings, not your login password.',
};

/** German notes. */
const NOTES_DE = {
  gmail: 'Verwenden Sie ein App-Passwort, nicht Ihr normales Google-Passwort.',
  outlook: 'Melden Sie sich im Browser bei Microsoft an; Passwörter werden nicht mehr angenommen.',
  microsoft365: 'Melden Sie sich im Browser bei Microsoft an. Eventuell muss Ihre IT den IMAP-Zugriff erlauben.',
  yahoo: 'Verwenden Sie ein App-Passwort aus der Kontosicherheit.',
  icloud: 'Verwenden Sie ein app-spezifisches Passwort Ihres Apple Accounts.',
  protonmail: 'Proton Mail Bridge muss auf diesem Computer laufen. Verwenden Sie das Passwort, das Bridge anzeigt.',
  gmx: 'Erlauben Sie zuerst den IMAP-Zugriff in den GMX-Einstellungen.',
  'gmx-at': 'Erlauben Sie zuerst den IMAP-Zugriff in den GMX-Einstellungen.',
  'gmx-ch': 'Erlauben Sie zuerst den IMAP-Zugriff in den GMX-Einstellungen.',
  webde: 'Erlauben Sie zuerst den IMAP-Zugriff in den WEB.DE-Einstellungen.',
  tonline: 'Verwenden Sie das E-Mail-Passwort für Mailprogramme, nicht Ihr Telekom-Login-Passwort.',
  freenet: 'Erlauben Sie zuerst den Zugriff für externe Mailprogramme in den freenet-Einstellungen.',
  tim: 'TIM verwendet Port 143 mit STARTTLS.',
  'aruba-pec': 'PEC-Postfach: Verwenden Sie die vollständige PEC-Adresse als Benutzernamen.',
  jazztel: 'Jazztel-Mail liegt bei Google: Verwenden Sie ein App-Passwort.',
  qq: 'Verwenden Sie den Autorisierungscode aus den QQ-Mail-Einstellungen, nicht Ihr QQ-Passwort.',
  netease163: 'Verwenden Sie den Autorisierungscode aus den Mail-Einstellungen, nicht Ihr Login-Passwort.',
  netease126: 'Verwenden Sie den Autorisierungscode aus den Mail-Einstellungen, nicht Ihr Login-Passwort.',
};

/** "Take the full address as user name", per language. */
const FULL_ADDRESS = {
  fr: 'Utilisez votre adresse e-mail complète comme nom d’utilisateur.',
  es: 'Utiliza tu dirección de correo completa como nombre de usuario.',
  tr: 'Kullanıcı adı olarak e-posta adresinizin tamamını kullanın.',
  zh: '请使用完整的电子邮件地址作为用户名。',
};

/** Presets whose note in those languages is the user-name hint. */
const FULL_ADDRESS_PRESETS = [
  'gmail',
  'yahoo',
  'icloud',
  'zoho',
  'gmx',
  'ionos',
  'tonline',
  'freenet',
  'strato',
  'webde',
  'posteo',
  'mailboxorg',
  'gmx-at',
  'a1',
  'gmx-ch',
  'bluewin',
  'infomaniak',
  'sunrise',
  'hostpoint',
  'aol',
  'comcast',
  'att',
  'btmail',
  'sky',
  'talktalk',
  'virginmedia',
  'orange-fr',
  'free-fr',
  'sfr',
  'laposte',
  'libero',
  'virgilio',
  'tim',
  'aruba',
  'aruba-pec',
  'orange-es',
  'kpn',
  'ziggo',
  'xs4all',
  'jazztel',
  'yandex-tr',
  'qq',
  'netease163',
  'netease126',
  'sina',
  'sohu',
  'aliyun',
  'china-mobile-139',
  'china-telecom-189',
];

/**
 * The preset's note in the language, or null when it has none.
 * @param {string} id
 * @param {string} locale
 * @returns {string | null}
 */
export function presetNote(id, locale) {
  /** @param {Record<string, string>} table */
  const from = (table) => (Object.hasOwn(table, id) ? table[id] : null);
  if (locale === 'de') return from(NOTES_DE);
  if (Object.hasOwn(FULL_ADDRESS, locale) && FULL_ADDRESS_PRESETS.includes(id)) {
    return /** @type {Record<string, string>} */ (FULL_ADDRESS)[locale];
  }
  return from(NOTES);
}
