import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import ar from './locales/ar.json';
import en from './locales/en.json';
import fr from './locales/fr.json';

export type LanguageCode = 'fr' | 'ar' | 'en';
export type Language = { code: LanguageCode; label: string; dir: 'ltr' | 'rtl' };

export const languages: readonly Language[] = [
  { code: 'fr', label: 'Français', dir: 'ltr' },
  { code: 'ar', label: 'العربية', dir: 'rtl' },
  { code: 'en', label: 'English', dir: 'ltr' },
];

const LANG_KEY = 'corvel.lang';

function is_language(code: unknown): code is LanguageCode {
  return languages.some((l) => l.code === code);
}

/** The stored choice when valid, else the browser's language when Arabic or English, else French. */
export function choose_language(stored: string | null, browser_language: string | undefined): LanguageCode {
  if (is_language(stored)) return stored;
  const prefix = (browser_language ?? '').slice(0, 2).toLowerCase();
  if (prefix === 'ar' || prefix === 'en') return prefix;
  return 'fr';
}

function stored_language(): string | null {
  try {
    return localStorage.getItem(LANG_KEY);
  } catch {
    return null;
  }
}

/** Sets the document's language and writing direction; an unknown code counts as French. */
export function apply_language(code: string): void {
  const language = languages.find((l) => l.code === code) ?? languages[0];
  document.documentElement.lang = language.code;
  document.documentElement.dir = language.dir;
}

/** A translating function: the hook's `t` or `i18n.t`. */
export type Translate = (key: string, values?: Record<string, unknown>) => string;

/**
 * `value` when it is one of `values`, else null. A code from outside (the
 * server, the shell) becomes one of the codes the dictionary has a text for,
 * so that a key built from it is one the dictionaries hold.
 */
export function one_of<T extends string>(values: readonly T[], value: string | null | undefined): T | null {
  return (values as readonly (string | null | undefined)[]).includes(value) ? (value as T) : null;
}

export function current_language(): LanguageCode {
  const code = i18n.resolvedLanguage ?? i18n.language;
  return is_language(code) ? code : 'fr';
}

export function language_dir(code: string = current_language()): 'ltr' | 'rtl' {
  return (languages.find((l) => l.code === code) ?? languages[0]).dir;
}

/** Switches the page's language, applies it to the document and stores it. */
export async function change_language(code: LanguageCode): Promise<void> {
  await i18n.changeLanguage(code);
  apply_language(code);
  try {
    localStorage.setItem(LANG_KEY, code);
  } catch {
    // Storage unavailable: the choice lasts for this page's life.
  }
}

void i18n.use(initReactI18next).init({
  resources: { fr: { translation: fr }, ar: { translation: ar }, en: { translation: en } },
  lng: choose_language(stored_language(), typeof navigator === 'undefined' ? undefined : navigator.language),
  supportedLngs: languages.map((l) => l.code),
  fallbackLng: 'en',
  interpolation: { escapeValue: false },
  returnNull: false,
  initAsync: false,
});

export default i18n;
