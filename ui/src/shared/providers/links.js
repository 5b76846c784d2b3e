// @ts-check
// Web addresses of the providers: where to create an account and where the
// help box's links lead. Only addresses the providers publish themselves.

/** Account-creation pages, by preset id. */
export const SIGN_UP_PAGES = {
  gmail: 'https://accounts.google.com/signup',
  outlook: 'https://signup.live.com/',
  yahoo: 'https://login.yahoo.com/account/create',
  icloud: 'https://account.apple.com/account',
  protonmail: 'https://account.proton.me/signup',
  zoho: 'https://www.zoho.com/mail/',
  gmx: 'https://www.gmx.net/',
  webde: 'https://web.de/',
  ionos: 'https://www.ionos.de/',
  tonline: 'https://www.t-online.de/',
  freenet: 'https://www.freenet.de/',
  posteo: 'https://posteo.de/',
  mailboxorg: 'https://mailbox.org/',
  'gmx-at': 'https://www.gmx.at/',
  'gmx-ch': 'https://www.gmx.ch/',
  infomaniak: 'https://www.infomaniak.com/',
  aol: 'https://login.aol.com/account/create',
  laposte: 'https://www.laposte.net/',
  libero: 'https://mail.libero.it/',
  virgilio: 'https://mail.virgilio.it/',
};

/** Help-box links: preset id → link label → address. */
export const HELP_LINKS = {
  gmail: {
    twoStep: 'https://myaccount.google.com/signinoptions/two-step-verification',
    createAppPassword: 'https://myaccount.google.com/apppasswords',
    providerHelp: 'https://support.google.com/mail/answer/7126229',
  },
  microsoft365: { adminConsent: 'https://learn.microsoft.com/entra/identity/enterprise-apps/grant-admin-consent' },
  yahoo: { accountSecurity: 'https://login.yahoo.com/account/security' },
  icloud: { appleAccount: 'https://account.apple.com/' },
  protonmail: { installBridge: 'https://proton.me/mail/bridge' },
  tonline: { webmail: 'https://email.t-online.de/' },
  netease163: { webmail: 'https://mail.163.com/' },
};

/**
 * @param {Record<string, any>} table
 * @param {string} id
 * @returns {any}
 */
const entryOf = (table, id) => (Object.hasOwn(table, id) ? table[id] : null);

/**
 * @param {string} id
 * @returns {string | null}
 */
export function signUpPage(id) {
  return entryOf(SIGN_UP_PAGES, id);
}

/**
 * @param {string} id help id
 * @param {string} label
 * @returns {string | null}
 */
export function helpLink(id, label) {
  return entryOf(HELP_LINKS, id)?.[label] ?? null;
}
