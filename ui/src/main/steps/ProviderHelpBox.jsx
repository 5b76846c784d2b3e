// @ts-check
// A provider's numbered sign-in steps and links.
import { helpLink } from '../../shared/providers/links.js';
import { PROVIDER_HELP } from '../../shared/providers/provider-help.js';
import { useText } from '../wizard-context.js';

/**
 * @param {{id: string, boxRef: import('preact').Ref<HTMLElement>, highlighted: boolean}} props
 */
export function ProviderHelpBox({ id, boxRef, highlighted }) {
  const t = useText();
  const help = PROVIDER_HELP[id];
  const links = help.links.map((label) => ({ label, url: helpLink(id, label) })).filter((link) => link.url);
  return (
    <aside ref={boxRef} class={highlighted ? 'help-box highlighted' : 'help-box'} data-help={id}>
      <h3>{t(`providerHelp.${id}.title`)}</h3>
      <ol>
        {Array.from({ length: help.steps }, (_, index) => (
          <li key={index}>{t(`providerHelp.${id}.${index + 1}`)}</li>
        ))}
      </ol>
      {links.length > 0 && (
        <p class="help-links">
          {links.map((link) => (
            <a key={link.label} href={/** @type {string} */ (link.url)} target="_blank" rel="noopener noreferrer">
              {t(`providerHelp.link.${link.label}`)}
            </a>
          ))}
        </p>
      )}
    </aside>
  );
}
