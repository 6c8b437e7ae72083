import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';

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

type Dictionary = Record<string, unknown>;

// Each language's dictionary is its own chunk: the page loads the one it
// shows, and another when the user switches to it.
const dictionaries = import.meta.glob<Dictionary>('./locales/*.json', { import: 'default' });

/** Makes the texts of `code` available (loaded once); the page's first render waits for its language. */
export async function load_language(code: LanguageCode): Promise<void> {
  if (i18n.hasResourceBundle(code, 'translation')) return;
  const dictionary = await dictionaries[`./locales/${code}.json`]();
  i18n.addResourceBundle(code, 'translation', dictionary, true, true);
}

/** Switches the page's language, applies it to the document and stores it. */
export async function change_language(code: LanguageCode): Promise<void> {
  await load_language(code);
  await i18n.changeLanguage(code);
  apply_language(code);
  try {
    localStorage.setItem(LANG_KEY, code);
  } catch {
    // Storage unavailable: the choice lasts for this page's life.
  }
}

void i18n.use(initReactI18next).init({
  resources: {},
  lng: choose_language(stored_language(), typeof navigator === 'undefined' ? undefined : navigator.language),
  supportedLngs: languages.map((l) => l.code),
  fallbackLng: 'en',
  interpolation: { escapeValue: false },
  returnNull: false,
  initAsync: false,
  partialBundledLanguages: true,
});

export default i18n;
