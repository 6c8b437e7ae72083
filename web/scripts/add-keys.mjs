#!/usr/bin/env node
// Adds translation keys to the three dictionaries.
//
//   node scripts/add-keys.mjs keys.json
//
// keys.json: {"en": {...}, "fr": {...}, "ar": {...}}, each a nested object
// or flat dotted keys ("members.add": "New member"). New keys are appended
// inside their namespace; a key that exists already with another text is
// reported and left as it is unless --replace is given. Each dictionary is
// written with a rename, so that a reader never sees half a file.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { take_locale_lock } from './locale-lock.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const locales = join(here, '..', 'src', 'lib', 'i18n', 'locales');
const args = process.argv.slice(2);
const replace = args.includes('--replace');
const file = args.find((a) => !a.startsWith('--'));
if (!file) {
  console.error('usage: add-keys.mjs [--replace] keys.json');
  process.exit(2);
}

function flatten(value, prefix = '', out = {}) {
  for (const [key, inner] of Object.entries(value)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (inner !== null && typeof inner === 'object') flatten(inner, path, out);
    else out[path] = inner;
  }
  return out;
}

const input = JSON.parse(readFileSync(file, 'utf8'));

// Several people may add keys at once: one writer at a time.
process.on('exit', take_locale_lock(locales));
let conflicts = 0;
for (const language of ['en', 'fr', 'ar']) {
  if (!input[language]) continue;
  const path = join(locales, `${language}.json`);
  const dictionary = JSON.parse(readFileSync(path, 'utf8'));
  for (const [key, text] of Object.entries(flatten(input[language]))) {
    const parts = key.split('.');
    let node = dictionary;
    for (const part of parts.slice(0, -1)) {
      if (typeof node[part] === 'string') throw new Error(`${language}: ${part} of ${key} is a text, not a namespace`);
      node = node[part] ??= {};
    }
    const last = parts[parts.length - 1];
    if (typeof node[last] === 'object') throw new Error(`${language}: ${key} is a namespace`);
    if (node[last] !== undefined && node[last] !== text && !replace) {
      console.error(`${language}: ${key} kept as ${JSON.stringify(node[last])} (asked ${JSON.stringify(text)})`);
      conflicts++;
      continue;
    }
    node[last] = text;
  }
  writeFileSync(`${path}.part`, `${JSON.stringify(dictionary, null, 2)}\n`);
  renameSync(`${path}.part`, path);
}
process.exit(conflicts > 0 ? 1 : 0);
