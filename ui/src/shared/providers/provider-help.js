// @ts-check
// Providers with a help box: the number of its steps, whether the provider
// wants an app password instead of the normal one, and its link labels.

/** Presets that share another preset's help. */
const HELP_ALIASES = { 'gmx-at': 'gmx', 'gmx-ch': 'gmx', sky: 'yahoo', netease126: 'netease163' };

/** @typedef {{steps: number, appPassword: boolean, links: string[]}} ProviderHelp */

/** @type {Record<string, ProviderHelp>} */
export const PROVIDER_HELP = {
  gmail: { steps: 4, appPassword: true, links: ['twoStep', 'createAppPassword', 'providerHelp'] },
  outlook: { steps: 2, appPassword: false, links: ['providerHelp'] },
  microsoft365: { steps: 2, appPassword: false, links: ['adminConsent'] },
  yahoo: { steps: 3, appPassword: true, links: ['accountSecurity', 'providerHelp'] },
  icloud: { steps: 3, appPassword: true, links: ['appleAccount', 'providerHelp'] },
  gmx: { steps: 3, appPassword: true, links: ['enableImap', 'createAppPassword'] },
  webde: { steps: 3, appPassword: true, links: ['enableImap', 'createAppPassword'] },
  tonline: { steps: 3, appPassword: true, links: ['webmail', 'providerHelp'] },
  protonmail: { steps: 4, appPassword: true, links: ['installBridge'] },
  zoho: { steps: 3, appPassword: false, links: ['enableImap'] },
  posteo: { steps: 2, appPassword: false, links: ['providerHelp'] },
  mailboxorg: { steps: 2, appPassword: false, links: ['providerHelp'] },
  freenet: { steps: 3, appPassword: false, links: ['enableImap'] },
  bluewin: { steps: 2, appPassword: true, links: ['providerHelp'] },
  infomaniak: { steps: 2, appPassword: true, links: ['providerHelp'] },
  qq: { steps: 3, appPassword: true, links: ['providerHelp'] },
  netease163: { steps: 3, appPassword: true, links: ['webmail'] },
  sina: { steps: 3, appPassword: true, links: ['providerHelp'] },
  aliyun: { steps: 2, appPassword: false, links: ['providerHelp'] },
};

/**
 * The id whose help a preset shows, or null when it has none.
 * @param {string | null | undefined} providerId
 * @returns {string | null}
 */
export function helpProviderId(providerId) {
  if (!providerId) return null;
  const id = HELP_ALIASES[/** @type {keyof typeof HELP_ALIASES} */ (providerId)] ?? providerId;
  return Object.hasOwn(PROVIDER_HELP, id) ? id : null;
}
