// @ts-check
// Help articles by category, with a search over titles and contents.
import { useState } from 'preact/hooks';
import { SUPPORT_EMAIL } from '../../shared/build-settings.js';
import { HELP_CATEGORIES, articleMatches, articlePage, faqUrl } from '../help/help-articles.js';
import { HelpText } from '../help/HelpText.jsx';
import { useText, useWizard } from '../wizard-context.js';

const selectLocale = (state) => state.locale;

/** @param {{id: string, title: string, content: string, locale: string, t: Function}} props */
function Article({ id, title, content, locale, t }) {
  const page = articlePage(id, locale);
  return (
    <details class="help-article" data-article={id}>
      <summary>{title}</summary>
      <HelpText content={content} />
      {page && (
        <a href={page.url} target="_blank" rel="noopener noreferrer">
          {t(page.english ? 'help.moreOnWebsiteEn' : 'help.moreOnWebsite')}
        </a>
      )}
    </details>
  );
}

export function HelpPanel() {
  const t = useText();
  const locale = useWizard(selectLocale);
  const [query, setQuery] = useState('');
  const categories = HELP_CATEGORIES.map((category) => ({
    ...category,
    articles: category.articles
      .map(([id, name]) => ({
        id,
        title: t(`helpArticle.${name}.title`),
        content: t(`helpArticle.${name}.content`),
      }))
      .filter((article) => articleMatches(article, query)),
  })).filter((category) => category.articles.length > 0);
  return (
    <div class="help-panel">
      <input
        type="search"
        class="help-search"
        placeholder={t('help.searchPlaceholder')}
        value={query}
        onInput={(event) => setQuery(event.currentTarget.value)}
      />
      {categories.length === 0 && <p class="muted">{t('help.noResults')}</p>}
      {categories.map((category) => (
        <section key={category.id} class="help-category">
          <h3>{t(category.key)}</h3>
          {category.articles.map((article) => (
            <Article key={article.id} {...article} locale={locale} t={t} />
          ))}
        </section>
      ))}
      <footer class="help-footer">
        <p>{t('help.stillQuestions')}</p>
        <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>
        <a href={faqUrl(locale)} target="_blank" rel="noopener noreferrer">
          FAQ
        </a>
      </footer>
    </div>
  );
}
