import { describe, expect, it } from 'vitest';
import i18n, { apply_language, choose_language } from '.';
import ar from './locales/ar.json';
import en from './locales/en.json';
import fr from './locales/fr.json';

describe('choose_language', () => {
  it.each([
    { stored: null, browser: 'de-DE', language: 'fr' },
    { stored: null, browser: 'ar-DZ', language: 'ar' },
    { stored: null, browser: 'en-US', language: 'en' },
    { stored: null, browser: undefined, language: 'fr' },
    { stored: 'de', browser: 'en-GB', language: 'en' },
    { stored: 'ar', browser: 'en-GB', language: 'ar' },
    { stored: 'fr', browser: 'ar', language: 'fr' },
  ])('stored $stored, browser $browser: $language', ({ stored, browser, language }) => {
    expect(choose_language(stored, browser)).toBe(language);
  });

  it('Arabic turns the page right to left; an unknown code counts as French', () => {
    apply_language('ar');
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(['ar', 'rtl']);
    apply_language('xx');
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(['fr', 'ltr']);
  });
});

type Tree = { [key: string]: string | Tree };

/** The form sets a counted text may have per language; a `_zero` form may be added where a language lacks one. */
const COUNTED_FORMS: Record<string, string[][]> = {
  en: [['one', 'other'], ['one', 'other', 'zero']],
  fr: [['one', 'many', 'other'], ['one', 'many', 'other', 'zero']],
  ar: [[''], ['few', 'many', 'one', 'other', 'two', 'zero']],
};
const SUFFIX = /_(zero|one|two|few|many|other)$/;

/** Each key family (plural forms folded into one) with its forms and placeholders, in dictionary order. */
function families(tree: Tree, prefix = ''): Map<string, { forms: string[]; placeholders: string[] }> {
  const result = new Map<string, { forms: string[]; placeholders: string[] }>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value !== 'string') {
      for (const [k, v] of families(value, path)) result.set(k, v);
      continue;
    }
    const suffix = SUFFIX.exec(key)?.[1] ?? '';
    const base = suffix ? path.slice(0, -suffix.length - 1) : path;
    const family = result.get(base) ?? { forms: [], placeholders: [] };
    family.forms.push(suffix);
    const found = [...value.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]);
    family.placeholders = [...new Set([...family.placeholders, ...found])].sort();
    result.set(base, family);
  }
  return result;
}

describe('dictionaries', () => {
  const dictionaries = { en: families(en), fr: families(fr), ar: families(ar) };

  it('hold the same keys in the same order', () => {
    expect([...dictionaries.fr.keys()]).toEqual([...dictionaries.en.keys()]);
    expect([...dictionaries.ar.keys()]).toEqual([...dictionaries.en.keys()]);
  });

  it('use the same placeholders', () => {
    for (const [key, family] of dictionaries.en) {
      expect({ key, placeholders: dictionaries.fr.get(key)?.placeholders }).toEqual({ key, placeholders: family.placeholders });
      expect({ key, placeholders: dictionaries.ar.get(key)?.placeholders }).toEqual({ key, placeholders: family.placeholders });
    }
  });

  it("give every counted text each of its language's plural forms (Arabic may keep one text)", () => {
    for (const [key, family] of dictionaries.en) {
      const counted = family.forms.some(Boolean);
      for (const language of ['en', 'fr', 'ar'] as const) {
        const forms = [...(dictionaries[language].get(key)?.forms ?? [])].sort();
        const allowed = counted ? COUNTED_FORMS[language].map((set) => [...set].sort()) : [['']];
        expect({ key, language, ok: allowed.some((set) => set.join() === forms.join()) }).toEqual({ key, language, ok: true });
      }
    }
  });

  it('resolve a counted Arabic text without falling back to English', () => {
    expect(i18n.getFixedT('ar')('offline.logoutWarning', { count: 3 })).toContain('3');
    expect(i18n.getFixedT('ar')('offline.logoutWarning', { count: 3 })).not.toMatch(/[a-z]{4}/i);
    expect(i18n.getFixedT('fr')('offline.logoutWarning', { count: 1 })).toMatch(/^1 pointage ou modification fait/);
  });
});

describe('keys the code asks for', () => {
  const sources = import.meta.glob<string>(['/src/**/*.{ts,tsx}', '!/src/**/*.test.{ts,tsx}'], { query: '?raw', import: 'default', eager: true });
  const groups = Object.keys(en).join('|');
  const literal = new RegExp(`['"\`]((?:${groups})\\.[A-Za-z0-9_.]+)['"\`]`, 'g');

  it('exist in the dictionaries', () => {
    const missing: string[] = [];
    for (const [file, text] of Object.entries(sources)) {
      for (const [, key] of text.matchAll(literal)) {
        if (!i18n.exists(key, { lng: 'en', fallbackLng: false }) && !i18n.exists(`${key}_other`, { lng: 'en', fallbackLng: false })) {
          missing.push(`${file}: ${key}`);
        }
      }
    }
    expect(missing).toEqual([]);
  });

  it('cover every role label', () => {
    for (const role of ['owner', 'manager', 'receptionist', 'trainer', 'super_admin']) {
      expect(i18n.exists(`roles.${role}`, { lng: 'ar', fallbackLng: false })).toBe(true);
    }
  });
});
