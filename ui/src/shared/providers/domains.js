// @ts-check
// Mail domains whose provider is known without asking anyone: the part after
// the "@" maps straight to a preset.
import { presetById } from './catalogue.js';

/** Preset id → the mail domains it serves. */
const DOMAINS_BY_PRESET = {
  gmail: ['gmail.com', 'googlemail.com'],
  outlook: ['outlook.com', 'hotmail.com', 'live.com', 'msn.com', 'hotmail.de', 'outlook.de', 'hotmail.co.uk'],
  yahoo: ['yahoo.com', 'yahoo.de', 'yahoo.co.uk', 'yahoo.fr', 'yahoo.es', 'yahoo.it', 'ymail.com'],
  icloud: ['icloud.com', 'me.com', 'mac.com'],
  zoho: ['zohomail.com', 'zoho.com'],
  protonmail: ['proton.me', 'protonmail.com', 'protonmail.ch', 'pm.me'],
  gmx: ['gmx.de', 'gmx.net', 'gmx.com'],
  ionos: ['online.de'],
  tonline: ['t-online.de', 'magenta.de'],
  freenet: ['freenet.de'],
  webde: ['web.de'],
  posteo: ['posteo.de', 'posteo.net', 'posteo.at', 'posteo.ch', 'posteo.eu'],
  mailboxorg: ['mailbox.org'],
  'gmx-at': ['gmx.at'],
  a1: ['aon.at'],
  'gmx-ch': ['gmx.ch'],
  bluewin: ['bluewin.ch'],
  sunrise: ['sunrise.ch'],
  aol: ['aol.com'],
  comcast: ['comcast.net'],
  att: ['att.net', 'sbcglobal.net'],
  btmail: ['btinternet.com'],
  sky: ['sky.com'],
  talktalk: ['talktalk.net'],
  virginmedia: ['virginmedia.com', 'virgin.net', 'blueyonder.co.uk', 'ntlworld.com'],
  'orange-fr': ['orange.fr', 'wanadoo.fr'],
  'free-fr': ['free.fr'],
  sfr: ['sfr.fr', 'neuf.fr', 'cegetel.net', 'club-internet.fr', '9online.fr'],
  laposte: ['laposte.net'],
  libero: ['libero.it', 'inwind.it', 'iol.it', 'blu.it'],
  virgilio: ['virgilio.it'],
  tim: ['tim.it'],
  'orange-es': ['orange.es'],
  kpn: ['kpnmail.nl', 'planet.nl', 'kpnplanet.nl'],
  ziggo: ['ziggo.nl', 'home.nl', 'chello.nl', 'upcmail.nl', 'casema.nl', 'zeelandnet.nl', 'quicknet.nl'],
  xs4all: ['xs4all.nl'],
  jazztel: ['jazztel.es'],
  'yandex-tr': ['yandex.com.tr'],
  qq: ['qq.com', 'foxmail.com', 'vip.qq.com'],
  netease163: ['163.com'],
  netease126: ['126.com'],
  sina: ['sina.com', 'sina.cn'],
  sohu: ['sohu.com'],
  aliyun: ['aliyun.com'],
  'china-mobile-139': ['139.com'],
  'china-telecom-189': ['189.cn'],
};

/** Domain → preset id. */
export const DOMAIN_TABLE = new Map(Object.entries(DOMAINS_BY_PRESET).flatMap(([id, domains]) => domains.map((domain) => [domain, id])));

/**
 * The domain of an address: after the last "@", lower-cased and trimmed.
 * @param {string} email
 * @returns {string}
 */
export function domainOf(email) {
  return email
    .slice(email.lastIndexOf('@') + 1)
    .trim()
    .toLowerCase();
}

/**
 * The preset id for an address whose domain the table knows, else null.
 * @param {string} email
 * @returns {string | null}
 */
export function presetForAddress(email) {
  const id = DOMAIN_TABLE.get(domainOf(email));
  return id && presetById(id) ? id : null;
}
