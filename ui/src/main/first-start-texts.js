// @ts-check
// The first-start dialog's own texts: the wizard's dictionary is not used
// before a language is chosen.

/** Title, subtitle and button per language. */
export const FIRST_START_TEXTS = {
  en: { title: 'Welcome to Quillbox', subtitle: 'Choose your language', button: 'Continue' },
  de: { title: 'Willkommen bei Quillbox', subtitle: 'Sprache wählen', button: 'Weiter' },
  fr: { title: 'Bienvenue sur Quillbox', subtitle: 'Choisissez votre langue', button: 'Continuer' },
  es: { title: 'Bienvenido a Quillbox', subtitle: 'Elige tu idioma', button: 'Continuar' },
  tr: { title: "Quillbox'ya Hoş Geldiniz", subtitle: 'Dilinizi seçin', button: 'Devam' },
  zh: { title: '欢迎使用 Quillbox', subtitle: '选择您的语言', button: '继续' },
};
