import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import i18n, { apply_language, choose_language } from '.';
import ar from './locales/ar.json';
import en from './locales/en.json';
import fr from './locales/fr.json';
import key_list from './dictionary-keys.txt?raw';
import { built_keys, holds_key, missing_keys, still_open, web_dir, type BuiltKey, type KeyFault } from '../../../scripts/code-keys.mjs';
import { listed_keys as script_keys, ordered } from '../../../scripts/order-keys.mjs';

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
  en: [
    ['one', 'other'],
    ['one', 'other', 'zero'],
  ],
  fr: [
    ['one', 'many', 'other'],
    ['one', 'many', 'other', 'zero'],
  ],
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

/** The plural suffixes each language's dictionary holds for a counted key. */
const PLURAL_SUFFIXES: Record<'en' | 'fr' | 'ar', string[]> = {
  en: ['one', 'other'],
  fr: ['one', 'many', 'other'],
  ar: ['zero', 'one', 'two', 'few', 'many', 'other'],
};

/** The listed keys, a counted one expanded to the language's plural keys, in dictionary order. */
function listed_keys(language: 'en' | 'fr' | 'ar'): string[] {
  return key_list
    .split('\n')
    .filter((line) => line.trim() !== '')
    .flatMap((line) => {
      const [key, mark] = line.split('\t');
      return mark?.trim() === 'plural' ? PLURAL_SUFFIXES[language].map((suffix) => `${key}_${suffix}`) : [key];
    });
}

/** Every text of a dictionary under its dotted key, in file order. */
function texts(tree: Tree, prefix = ''): [string, string][] {
  return Object.entries(tree).flatMap(([key, value]): [string, string][] => {
    const path = prefix ? `${prefix}.${key}` : key;
    return typeof value === 'string' ? [[path, value]] : texts(value, path);
  });
}

const placeholders_of = (values: string[]) => [...new Set(values.flatMap((v) => [...v.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1])))].sort();
const family_of = (key: string) => key.replace(SUFFIX, '');

describe.each([
  { language: 'en' as const, dictionary: en as Tree },
  { language: 'fr' as const, dictionary: fr as Tree },
  { language: 'ar' as const, dictionary: ar as Tree },
])('the $language dictionary against the key list', ({ language, dictionary }) => {
  const expected = listed_keys(language);
  const held = texts(dictionary);
  const held_keys = held.map(([key]) => key);

  it('has every listed key', () => {
    const have = new Set(held_keys);
    expect(expected.filter((key) => !have.has(key))).toEqual([]);
  });

  it('has no key the list does not name', () => {
    const listed = new Set(expected);
    expect(held_keys.filter((key) => !listed.has(key))).toEqual([]);
  });

  it("keeps the list's order", () => {
    const have = new Set(held_keys);
    const listed = new Set(expected);
    const found = held_keys.filter((key) => listed.has(key));
    const wanted = expected.filter((key) => have.has(key));
    const at = found.findIndex((key, index) => key !== wanted[index]);
    expect(at === -1 ? null : { at, found: found[at], expected: wanted[at] }).toBeNull();
  });

  it('has no empty text', () => {
    expect(held.filter(([, text]) => text.trim() === '').map(([key]) => key)).toEqual([]);
  });

  it('uses the placeholders of the English text in each key family', () => {
    const english = new Map<string, string[]>();
    for (const [key, text] of texts(en as Tree)) english.set(family_of(key), [...(english.get(family_of(key)) ?? []), text]);
    const mine = new Map<string, string[]>();
    for (const [key, text] of held) mine.set(family_of(key), [...(mine.get(family_of(key)) ?? []), text]);
    const differing = [...mine]
      .filter(([family, values]) => english.has(family) && placeholders_of(values).join() !== placeholders_of(english.get(family)!).join())
      .map(([family, values]) => `${family}: ${placeholders_of(values).join(',')} vs ${placeholders_of(english.get(family)!).join(',')}`);
    expect(differing).toEqual([]);
  });
});

describe('order-keys', () => {
  const list = 'common.save\nmembers.count\tplural\nmembers.add\n';

  it('expands a plural family with the suffixes of each language, as the test above does', () => {
    expect(script_keys(list, 'fr')).toEqual(['common.save', 'members.count_one', 'members.count_many', 'members.count_other', 'members.add']);
    for (const language of ['en', 'fr', 'ar'] as const) expect(script_keys(key_list, language)).toEqual(listed_keys(language));
  });

  it('puts the groups and keys in the list order and keeps an unlisted key at the end of its group unless dropped', () => {
    const dictionary = { members: { add: 'New member', old: 'Old', count_other: '{{count}} members', count_one: '{{count}} member' }, common: { save: 'Save' } };
    const expected = script_keys(list, 'en');
    const kept = ordered(dictionary, expected);
    expect(JSON.stringify(kept.tree)).toBe(
      JSON.stringify({ common: { save: 'Save' }, members: { count_one: '{{count}} member', count_other: '{{count}} members', add: 'New member', old: 'Old' } }),
    );
    expect(kept.unlisted).toEqual(['members.old']);
    expect(ordered(dictionary, expected, { drop: true }).tree).toEqual({
      common: { save: 'Save' },
      members: { count_one: '{{count}} member', count_other: '{{count}} members', add: 'New member' },
    });
    expect(ordered({ common: {} }, expected).missing).toEqual(expected);
  });
});

describe('keys the code asks for', () => {
  const sources = import.meta.glob<string>(['/src/**/*.{ts,tsx}', '!/src/**/*.test.{ts,tsx}'], { query: '?raw', import: 'default', eager: true });
  const groups = Object.keys(en).join('|');
  const literal = new RegExp(`['"\`]((?:${groups})\\.[A-Za-z0-9_.]+)['"\`]`, 'g');

  it('exist in the dictionaries, French, Arabic and English alike', () => {
    const missing: string[] = [];
    for (const [file, text] of Object.entries(sources)) {
      for (const [, key] of text.matchAll(literal)) {
        for (const [language, dictionary] of Object.entries({ fr, ar, en })) if (!holds_key(dictionary, key)) missing.push(`${file}: ${key} (${language})`);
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

// TypeScript's checker reads the whole page first: seconds, more on a loaded machine.
const SCAN_MS = 120_000;

describe('keys the code builds from values', () => {
  let scan: { keys: BuiltKey[]; faults: KeyFault[] };
  beforeAll(() => {
    scan = built_keys({ groups: Object.keys(en) });
  }, SCAN_MS);

  it('exist in fr, ar and en for every value they can take', () => {
    expect(scan.keys.length).toBeGreaterThan(100);
    expect(missing_keys(scan.keys, { fr, ar, en })).toEqual([]);
  });

  it('begin with their group and take their values from a typed union or a table', () => {
    expect(scan.faults.filter((fault) => !still_open(fault))).toEqual([]);
  });
});

describe('the built-key check', () => {
  const fixture = join(web_dir, 'scripts', 'code-keys-fixture');
  let scan: { keys: BuiltKey[]; faults: KeyFault[] };
  beforeAll(() => {
    scan = built_keys({ project_dir: fixture, groups: ['finances', 'payments', 'shop', 'door', 'paymentMethods', 'roles'] });
  }, SCAN_MS);

  it('expands a key over a typed union, a table and a value held before the call', () => {
    const lines = (key: string) => scan.keys.filter((k) => k.key === key).map((k) => k.where);
    expect(lines('payments.date')).toEqual(['src/keys.ts:12']);
    expect(lines('finances.tabs.owing')).toEqual(['src/keys.ts:13']);
    expect(lines('door.out')).toEqual(['src/keys.ts:18']);
    expect(scan.keys.some((k) => k.key.startsWith('/gyms') || k.key.startsWith('hello.'))).toBe(false);
  });

  it('finds the keys a dictionary lacks, a group named by a value among them', () => {
    const dictionary = {
      payments: { date: 'Date', member: 'Member' },
      finances: { tabs: { debtsPaid: 'Debts paid' } },
      shop: { kpi: { units_one: '{{count}} unit', units_other: '{{count}} units' } },
      door: { in: 'In', out: 'Out' },
    };
    const missing = missing_keys(scan.keys, { en: dictionary }).map(({ key, where }) => `${where} ${key}`);
    expect(missing).toEqual(['src/keys.ts:10 finances.member', 'src/keys.ts:13 finances.tabs.owing', 'src/keys.ts:23 allowCardHint']);
  });

  it('refuses a key begun by a value, an open value and a value that may be missing', () => {
    expect(scan.faults.map(({ where, code }) => `${where} ${code}`)).toEqual([
      'src/keys.ts:10 `${ledger}.member`',
      'src/keys.ts:22 `paymentMethods.${code}`',
      'src/keys.ts:23 `${label}Hint`',
      'src/keys.ts:24 `roles.${code}`',
    ]);
  });
});
