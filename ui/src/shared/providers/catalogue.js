// @ts-check
// The mail providers the wizard knows: each preset's IMAP server as the
// provider publishes it, the countries where it is common, and whether it
// signs in through the browser. Order matters: lists show presets in this order.

/**
 * @typedef {{id: string, displayName: string, imapHost: string, port: number, tlsMode: string,
 *   countries: string[], supportsOAuth?: string}} Preset
 */

/** Encryption of every preset unless it says otherwise. */
const SSL = 'SSL/TLS';

/**
 * @param {string} id
 * @param {string} displayName
 * @param {string} imapHost
 * @param {string[]} countries
 * @param {Partial<Preset>} [more]
 * @returns {Preset}
 */
function preset(id, displayName, imapHost, countries, more = {}) {
  return { id, displayName, imapHost, port: 993, tlsMode: SSL, countries, ...more };
}

const GLOBAL = ['GLOBAL'];
const DACH = ['DE', 'AT', 'CH'];

/**
 * The catalogue. Providers whose IMAP server could not be confirmed from
 * their own published settings are not listed; users reach them through
 * discovery or the manual entry.
 * @type {Preset[]}
 */
export const PRESETS = [
  preset('gmail', 'Gmail', 'imap.gmail.com', GLOBAL),
  preset('outlook', 'Outlook.com / Hotmail', 'outlook.office365.com', GLOBAL, { supportsOAuth: 'microsoft' }),
  preset('microsoft365', 'Microsoft 365 (work or school)', 'outlook.office365.com', GLOBAL, { supportsOAuth: 'microsoft' }),
  preset('yahoo', 'Yahoo Mail', 'imap.mail.yahoo.com', GLOBAL),
  preset('icloud', 'iCloud Mail', 'imap.mail.me.com', GLOBAL),
  preset('zoho', 'Zoho Mail', 'imap.zoho.com', GLOBAL),
  // Proton offers IMAP only through its Bridge program on this computer.
  preset('protonmail', 'Proton Mail (Bridge)', '127.0.0.1', ['GLOBAL', 'CH'], { port: 1143 }),
  preset('gmx', 'GMX', 'imap.gmx.net', ['DE']),
  preset('ionos', 'IONOS (1&1)', 'imap.ionos.de', ['DE']),
  preset('tonline', 'Telekom Mail (t-online.de)', 'secureimap.t-online.de', ['DE']),
  preset('freenet', 'freenet Mail', 'mx.freenet.de', ['DE']),
  preset('strato', 'STRATO', 'imap.strato.de', ['DE']),
  preset('webde', 'WEB.DE', 'imap.web.de', DACH),
  preset('posteo', 'Posteo', 'posteo.de', DACH),
  preset('mailboxorg', 'mailbox.org', 'imap.mailbox.org', DACH),
  preset('gmx-at', 'GMX Österreich', 'imap.gmx.net', ['AT']),
  preset('a1', 'A1 (aon.at)', 'securemail.a1.net', ['AT']),
  preset('gmx-ch', 'GMX Schweiz', 'imap.gmx.net', ['CH']),
  preset('bluewin', 'Bluewin (Swisscom)', 'imaps.bluewin.ch', ['CH']),
  preset('infomaniak', 'Infomaniak', 'mail.infomaniak.com', ['CH']),
  preset('sunrise', 'Sunrise', 'imap.sunrise.ch', ['CH']),
  preset('hostpoint', 'Hostpoint', 'imap.mail.hostpoint.ch', ['CH']),
  preset('aol', 'AOL Mail', 'imap.aol.com', ['US']),
  preset('comcast', 'Xfinity (Comcast)', 'imap.comcast.net', ['US']),
  preset('att', 'AT&T Mail', 'imap.mail.att.net', ['US']),
  preset('btmail', 'BT Mail', 'mail.btinternet.com', ['GB']),
  preset('sky', 'Sky Mail', 'imap.tools.sky.com', ['GB']),
  preset('talktalk', 'TalkTalk', 'imap.talktalk.net', ['GB']),
  preset('virginmedia', 'Virgin Media', 'imap.virginmedia.com', ['GB']),
  preset('orange-fr', 'Orange', 'imap.orange.fr', ['FR']),
  preset('free-fr', 'Free', 'imap.free.fr', ['FR']),
  preset('sfr', 'SFR', 'imap.sfr.fr', ['FR']),
  preset('laposte', 'La Poste', 'imap.laposte.net', ['FR']),
  preset('libero', 'Libero Mail', 'imapmail.libero.it', ['IT']),
  preset('virgilio', 'Virgilio Mail', 'in.virgilio.it', ['IT']),
  preset('tim', 'TIM Mail', 'imap.tim.it', ['IT'], { port: 143, tlsMode: 'STARTTLS' }),
  preset('aruba', 'Aruba', 'imaps.aruba.it', ['IT']),
  preset('aruba-pec', 'Aruba PEC', 'imaps.pec.aruba.it', ['IT']),
  preset('orange-es', 'Orange España', 'imap.orange.es', ['ES']),
  preset('kpn', 'KPN Mail', 'imap.kpnmail.nl', ['NL']),
  preset('ziggo', 'Ziggo', 'imap.ziggo.nl', ['NL']),
  preset('xs4all', 'XS4ALL', 'imap.kpnmail.nl', ['NL']),
  // Jazztel mail is hosted by Google.
  preset('jazztel', 'Jazztel', 'imap.gmail.com', ['ES']),
  preset('yandex-tr', 'Yandex Mail', 'imap.yandex.com', ['TR']),
  preset('qq', 'QQ 邮箱', 'imap.qq.com', ['CN']),
  preset('netease163', '网易 163 邮箱', 'imap.163.com', ['CN']),
  preset('netease126', '网易 126 邮箱', 'imap.126.com', ['CN']),
  preset('sina', '新浪邮箱', 'imap.sina.com', ['CN']),
  preset('sohu', '搜狐邮箱', 'imap.sohu.com', ['CN']),
  preset('aliyun', '阿里邮箱', 'imap.aliyun.com', ['CN']),
  preset('china-mobile-139', '139 邮箱 (China Mobile)', 'imap.139.com', ['CN']),
  preset('china-telecom-189', '189 邮箱 (China Telecom)', 'imap.189.cn', ['CN']),
  preset('generic', 'Other provider', '', []),
  preset('other', 'Other provider', '', []),
];

/** Ids of the two entries for settings typed by hand. */
export const MANUAL_IDS = ['generic', 'other'];

/** @type {Map<string, Preset>} */
const BY_ID = new Map(PRESETS.map((entry) => [entry.id, entry]));

/**
 * @param {string | null | undefined} id
 * @returns {Preset | undefined}
 */
export function presetById(id) {
  return id ? BY_ID.get(id) : undefined;
}

/**
 * A preset that stands for a real provider (not one of the manual entries).
 * @param {string | null | undefined} id
 * @returns {boolean}
 */
export function isSpecificProvider(id) {
  return Boolean(id) && !MANUAL_IDS.includes(/** @type {string} */ (id)) && BY_ID.has(/** @type {string} */ (id));
}

/**
 * The first preset whose server is exactly this host name.
 * @param {string} host
 * @returns {Preset | undefined}
 */
export function presetByHost(host) {
  const wanted = host.trim().toLowerCase();
  return wanted ? PRESETS.find((entry) => entry.imapHost === wanted) : undefined;
}

/**
 * A tile's short label: no parenthesised part, no " / Microsoft 365".
 * @param {Preset} entry
 * @returns {string}
 */
export function tileLabel(entry) {
  return entry.displayName
    .replace(/\s*\([^)]*\)/g, '')
    .replace(' / Microsoft 365', '')
    .trim();
}

/** Gmail's two IMAP server names. */
const GMAIL_HOSTS = ['imap.gmail.com', 'imap.googlemail.com'];

/**
 * @param {string | null | undefined} host
 * @returns {boolean}
 */
export function isGmailHost(host) {
  return GMAIL_HOSTS.includes(
    String(host ?? '')
      .trim()
      .toLowerCase(),
  );
}
