// @ts-check
// The public mail-autoconfiguration directory (the ISP database that mail
// programs share): which domains to ask, and which IMAP server of an answer
// to take. The answer chooses where the password is sent later, so only
// plain host names are accepted from it.
import { presetByHost } from '../providers/catalogue.js';

/** The directory's address; "/v1.1/" and the domain follow. */
export const AUTOCONFIG_SERVICE = 'https://autoconfig.thunderbird.net';

/** Time one request may take, in milliseconds. */
export const AUTOCONFIG_TIMEOUT_MS = 5000;

/** Second-level suffixes under which a registrable domain has three labels. */
const TWO_LEVEL_SUFFIXES = [
  'co.uk',
  'org.uk',
  'ac.uk',
  'me.uk',
  'com.au',
  'net.au',
  'org.au',
  'co.nz',
  'com.br',
  'co.jp',
  'ne.jp',
  'co.za',
  'com.mx',
  'com.ar',
  'com.tr',
  'com.cn',
  'co.in',
];

/**
 * The registrable domain of a mail-exchange host: its last two labels, or
 * three under a known two-level suffix.
 * @param {string} host
 * @returns {string}
 */
export function registrableDomain(host) {
  const labels = host.trim().toLowerCase().replace(/\.$/, '').split('.');
  const lastTwo = labels.slice(-2).join('.');
  return labels.slice(TWO_LEVEL_SUFFIXES.includes(lastTwo) ? -3 : -2).join('.');
}

/**
 * Domains to ask: the address's own, then those of its mail-exchange hosts;
 * each lower-cased, with a dot, once.
 * @param {string} domain
 * @param {string[]} mxHosts
 * @returns {string[]}
 */
export function candidateDomains(domain, mxHosts) {
  const all = [domain.trim().toLowerCase(), ...mxHosts.map(registrableDomain)];
  return [...new Set(all.filter((candidate) => candidate.includes('.')))];
}

/** A host name: labels of letters, digits and hyphens. */
const HOST_NAME = /^(?=.{1,253}$)[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)*$/;

/** Encryption words of the directory and ours. */
const SOCKET_TYPES = { SSL: 'SSL/TLS', STARTTLS: 'STARTTLS' };

/**
 * @param {string} block
 * @param {string} name
 * @returns {string | null} the text of the first element of that name
 */
function elementText(block, name) {
  const match = new RegExp(`<${name}\\b[^>]*>([^<]*)</${name}>`, 'i').exec(block);
  return match ? match[1].trim() : null;
}

/** @typedef {{imapHost: string, imapPort: number, encryption: string}} Server */

/**
 * The IMAP servers of a client configuration document, in document order.
 * @param {string} xml
 * @param {string} emailDomain replaces "%EMAILDOMAIN%"
 * @returns {Server[]}
 */
export function imapServersOf(xml, emailDomain) {
  /** @type {Server[]} */
  const servers = [];
  const blocks = xml.matchAll(/<incomingServer\b([^>]*)>([\s\S]*?)<\/incomingServer>/gi);
  for (const [, attributes, block] of blocks) {
    if (!/\btype\s*=\s*(["'])imap\1/i.test(attributes)) continue;
    const host = (elementText(block, 'hostname') ?? '').replaceAll('%EMAILDOMAIN%', emailDomain).toLowerCase();
    const portText = elementText(block, 'port') ?? '';
    const port = /^\d{1,5}$/.test(portText) ? Number(portText) : 0;
    const encryption = /** @type {Record<string, string>} */ (SOCKET_TYPES)[elementText(block, 'socketType') ?? ''];
    if (!encryption || port < 1 || port > 65535 || host.includes('%') || !HOST_NAME.test(host)) continue;
    servers.push({ imapHost: host, imapPort: port, encryption });
  }
  return servers;
}

/**
 * The server to take: the first with SSL/TLS, else the first; a preset when
 * one has exactly that server.
 * @param {Server[]} servers
 * @returns {{presetId: string} | Server | null}
 */
export function chooseServer(servers) {
  const chosen = servers.find((server) => server.encryption === 'SSL/TLS') ?? servers[0];
  if (!chosen) return null;
  const preset = presetByHost(chosen.imapHost);
  return preset ? { presetId: preset.id } : chosen;
}

/**
 * Asks the directory for each candidate in turn; failures skip to the next.
 * @param {string} emailDomain
 * @param {string[]} mxHosts
 * @param {typeof fetch} fetchFn
 * @param {string} [service]
 * @returns {Promise<{presetId: string, domain: string} | (Server & {domain: string}) | null>}
 */
export async function lookUpAutoconfig(emailDomain, mxHosts, fetchFn, service = AUTOCONFIG_SERVICE) {
  for (const domain of candidateDomains(emailDomain, mxHosts)) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), AUTOCONFIG_TIMEOUT_MS);
    try {
      const response = await fetchFn(`${service}/v1.1/${encodeURIComponent(domain)}`, { signal: abort.signal });
      if (!response.ok) continue;
      const chosen = chooseServer(imapServersOf(await response.text(), emailDomain.toLowerCase()));
      if (chosen) return { ...chosen, domain };
    } catch {
      // unreachable, timed out or unreadable: the next candidate
    } finally {
      clearTimeout(timer);
    }
  }
  return null;
}
