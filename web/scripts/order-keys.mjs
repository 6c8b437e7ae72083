#!/usr/bin/env node
// Rewrites the three dictionaries in the order of the key list.
//
//   node scripts/order-keys.mjs [--drop]
//
// The list is src/lib/i18n/dictionary-keys.txt: one key a line, in dictionary
// order; a tab and "plural" after a key stands for its plural keys, with the
// suffixes of each language. Every text keeps its key; only the order changes.
// A key the list does not have is reported and kept at the end of its group,
// and the script exits with 1, unless --drop is given: then it is removed
// (and still reported). Listed keys missing from a dictionary are reported.
// Each dictionary is written with a rename, under the lock of add-keys.mjs,
// so that a reader never sees half a file and no added key is lost.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { take_locale_lock } from './locale-lock.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const i18n_dir = join(here, '..', 'src', 'lib', 'i18n');
const locales = join(i18n_dir, 'locales');
const drop = process.argv.slice(2).includes('--drop');

const PLURAL_SUFFIXES = {
  en: ['one', 'other'],
  fr: ['one', 'many', 'other'],
  ar: ['zero', 'one', 'two', 'few', 'many', 'other'],
};

/** The listed keys of one language, plural families expanded, in order. */
export function listed_keys(list_text, language) {
  return list_text
    .split('\n')
    .filter((line) => line.trim() !== '')
    .flatMap((line) => {
      const [key, mark] = line.split('\t');
      return mark?.trim() === 'plural' ? PLURAL_SUFFIXES[language].map((suffix) => `${key}_${suffix}`) : [key.trim()];
    });
}

/** Every text of a dictionary under its dotted key, in file order. */
function flatten(value, prefix = '', out = new Map()) {
  for (const [key, inner] of Object.entries(value)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (inner !== null && typeof inner === 'object') flatten(inner, path, out);
    else out.set(path, inner);
  }
  return out;
}

function place(tree, key, text) {
  const parts = key.split('.');
  let node = tree;
  for (const part of parts.slice(0, -1)) {
    if (typeof node[part] === 'string') throw new Error(`${part} of ${key} is a text, not a group`);
    node = node[part] ??= {};
  }
  const last = parts[parts.length - 1];
  if (typeof node[last] === 'object') throw new Error(`${key} is a group, not a text`);
  node[last] = text;
}

/**
 * The dictionary rebuilt in the list's order: the listed keys it has, then
 * (unless dropped) the others, each at the end of its group.
 */
export function ordered(dictionary, expected, { drop: drop_unlisted = false } = {}) {
  const texts = flatten(dictionary);
  const listed = new Set(expected);
  const tree = {};
  for (const key of expected) if (texts.has(key)) place(tree, key, texts.get(key));
  const unlisted = [...texts.keys()].filter((key) => !listed.has(key));
  if (!drop_unlisted) for (const key of unlisted) place(tree, key, texts.get(key));
  const missing = expected.filter((key) => !texts.has(key));
  return { tree, unlisted, missing };
}

function with_lock(work) {
  const release = take_locale_lock(locales);
  try {
    return work();
  } finally {
    release();
  }
}

function main() {
  const list_text = readFileSync(join(i18n_dir, 'dictionary-keys.txt'), 'utf8');
  let kept_unlisted = false;
  with_lock(() => {
    for (const language of ['en', 'fr', 'ar']) {
      const path = join(locales, `${language}.json`);
      const dictionary = JSON.parse(readFileSync(path, 'utf8'));
      const { tree, unlisted, missing } = ordered(dictionary, listed_keys(list_text, language), { drop });
      for (const key of unlisted) console.error(`${language}: ${drop ? 'dropped' : 'not in the list, kept'} ${key}`);
      for (const key of missing) console.error(`${language}: missing ${key}`);
      if (unlisted.length > 0 && !drop) kept_unlisted = true;
      writeFileSync(`${path}.part`, `${JSON.stringify(tree, null, 2)}\n`);
      renameSync(`${path}.part`, path);
    }
  });
  if (kept_unlisted) {
    console.error('Keys not in the list were kept; run with --drop to remove them.');
    process.exit(1);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
