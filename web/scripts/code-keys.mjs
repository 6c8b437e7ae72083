#!/usr/bin/env node
// Finds the translation keys the page's code builds, and checks them.
//
//   node scripts/code-keys.mjs
//
// A key written whole ('members.add') is checked by the dictionary test's
// scan of the sources. This looks at the keys that are built: every template
// text that begins with a dictionary group ("shop.categories.${category}") and
// every template text handed to `t(...)`. Each `${value}` must have a closed
// type — a union of literals, e.g. a typed union or the element type of an
// `as const` table — so that the key can be expanded over every value it can
// take; every expansion must exist in the French, Arabic and English
// dictionaries (as a text or a plural family). A key handed to `t` must begin
// with its group written out: never a key built wholly from a value.
//
// The types come from TypeScript's own checker (the compiler's program API),
// the same one `tsc --noEmit` runs. Prints what is wrong and exits with 1.
import { readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { API, TypeFlags } from 'typescript/unstable/sync';
import { isCallExpression, isIdentifier, isPropertyAccessExpression, isTemplateExpression } from 'typescript/unstable/ast/is';

const here = dirname(fileURLToPath(import.meta.url));
/** The web application's folder. */
export const web_dir = join(here, '..');

/** More expansions than this from one template is a value that is not closed in practice. */
const MAX_EXPANSIONS = 400;

/** Which function calls translate: `t(...)`, `i18n.t(...)`. */
function is_translate_call(node) {
  if (!isCallExpression(node) || node.arguments.length === 0) return false;
  const callee = node.expression;
  if (isIdentifier(callee)) return callee.text === 't';
  return isPropertyAccessExpression(callee) && callee.name.text === 't';
}

/**
 * The literal values a type stands for, or null when it is open (string,
 * number, any, a template type…). `undefined` and `null` count as open: the
 * key would end in "undefined".
 */
function literal_values(checker, type, depth = 0) {
  if (!type || depth > 8) return null;
  const flags = type.flags;
  if (flags & TypeFlags.Union) {
    const values = [];
    for (const part of type.getTypes() ?? []) {
      const inner = literal_values(checker, part, depth + 1);
      if (inner === null) return null;
      values.push(...inner);
    }
    return [...new Set(values)];
  }
  if (flags & (TypeFlags.StringLiteral | TypeFlags.NumberLiteral)) return [String(type.value)];
  if (flags & TypeFlags.BooleanLiteral) return [checker.typeToString(type)];
  if (flags & TypeFlags.TypeParameter) {
    const constraint = checker.getBaseConstraintOfType(type);
    return constraint && constraint.id !== type.id ? literal_values(checker, constraint, depth + 1) : null;
  }
  return null;
}

/** Every text a template gives, its spans' values taken in turn. */
function expansions(head, spans) {
  let texts = [head];
  for (const { values, tail } of spans) {
    texts = texts.flatMap((text) => values.map((value) => `${text}${value}${tail}`));
    if (texts.length > MAX_EXPANSIONS) return null;
  }
  return texts;
}

function line_of(text, position) {
  let at = position;
  while (at < text.length && /\s/.test(text[at])) at++;
  let line = 1;
  for (let i = 0; i < at; i++) if (text.charCodeAt(i) === 10) line++;
  return line;
}

/**
 * The built keys of the project's page code (its files under `src`, tests
 * left out) and the faults found while reading them.
 *
 * `groups`: the dictionary's top-level groups. Answers `keys` ({key, where})
 * and `faults` ({where, code, reason}), `where` being "file:line" relative to
 * `project_dir`.
 */
export function built_keys({ project_dir = web_dir, tsconfig = 'tsconfig.json', groups }) {
  const group_prefix = new RegExp(`^(?:${groups.map((g) => g.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|')})\\.`);
  const api = new API({ cwd: project_dir });
  try {
    const snapshot = api.updateSnapshot({ openProjects: [join(project_dir, tsconfig)] });
    const project = snapshot.getProjects()[0];
    if (!project) throw new Error(`no TypeScript project at ${join(project_dir, tsconfig)}`);
    const { checker, program } = project;
    const src = join(project_dir, 'src');
    const files = program
      .getSourceFileNames()
      .filter((file) => file.startsWith(`${src}/`) && /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file) && !file.endsWith('.d.ts'));
    const keys = [];
    const faults = [];
    for (const file of files) {
      const source = program.getSourceFile(file);
      const text = source.text;
      const name = relative(project_dir, file);
      const where = (node) => `${name}:${line_of(text, node.pos)}`;
      const code = (node) => text.slice(node.pos, node.end).trim();
      const in_call = new Set();

      const expand = (template) => {
        const spans = [];
        const open = [];
        for (const span of template.templateSpans) {
          const values = literal_values(checker, checker.getTypeAtLocation(span.expression));
          if (values === null) open.push(`${code(span.expression)}: ${checker.typeToString(checker.getTypeAtLocation(span.expression))}`);
          spans.push({ values: values ?? [], tail: span.literal.text });
        }
        if (open.length) {
          faults.push({
            where: where(template),
            code: code(template),
            reason: `built from a value whose texts are not all known (${open.join('; ')}): name them in a typed union or a table`,
          });
          return;
        }
        const texts = expansions(template.head.text, spans);
        if (texts === null) {
          faults.push({ where: where(template), code: code(template), reason: `more than ${MAX_EXPANSIONS} keys` });
          return;
        }
        for (const key of texts) keys.push({ key, where: where(template) });
      };

      const visit = (node) => {
        if (is_translate_call(node)) {
          const [first] = node.arguments;
          if (isTemplateExpression(first)) {
            in_call.add(first);
            if (!group_prefix.test(first.head.text)) {
              faults.push({ where: where(first), code: code(first), reason: 'a key must begin with its group written out, not with a value' });
            }
            expand(first);
          }
        } else if (isTemplateExpression(node) && !in_call.has(node) && group_prefix.test(node.head.text)) {
          expand(node);
        }
        node.forEachChild(visit);
      };
      visit(source);
    }
    return { keys, faults };
  } finally {
    api.close();
  }
}

/**
 * Keys built from a value in files whose values are still open (a server's
 * text typed as a string): each entry is that file and the template as
 * written, so that nothing else can hide behind it. Take an entry out once
 * its file names the values in a typed union or a table.
 */
export const STILL_OPEN = [];

/** Whether a fault is one of STILL_OPEN. */
export function still_open(fault) {
  return STILL_OPEN.some((entry) => fault.where.startsWith(`${entry.file}:`) && fault.code === entry.code);
}

const PLURAL = /^(zero|one|two|few|many|other)$/;

/** Whether a dictionary holds `key` as a text, or as a family of plural texts. */
export function holds_key(dictionary, key) {
  const parts = key.split('.');
  let node = dictionary;
  for (const part of parts.slice(0, -1)) {
    node = node?.[part];
    if (node === null || typeof node !== 'object') return false;
  }
  const last = parts[parts.length - 1];
  if (typeof node[last] === 'string') return true;
  return Object.entries(node).some(([name, value]) => typeof value === 'string' && name.startsWith(`${last}_`) && PLURAL.test(name.slice(last.length + 1)));
}

/** The keys (with where they are built) missing from each dictionary. */
export function missing_keys(keys, dictionaries) {
  const missing = [];
  for (const [language, dictionary] of Object.entries(dictionaries)) {
    for (const { key, where } of keys) if (!holds_key(dictionary, key)) missing.push({ language, key, where });
  }
  return missing;
}

/** The three dictionaries of the page. */
export function page_dictionaries(project_dir = web_dir) {
  const locales = join(project_dir, 'src', 'lib', 'i18n', 'locales');
  return Object.fromEntries(['fr', 'ar', 'en'].map((language) => [language, JSON.parse(readFileSync(join(locales, `${language}.json`), 'utf8'))]));
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const dictionaries = page_dictionaries();
  const { keys, faults } = built_keys({ groups: Object.keys(dictionaries.en) });
  const missing = missing_keys(keys, dictionaries);
  const wrong = faults.filter((fault) => !still_open(fault));
  for (const fault of faults) console.log(`${fault.where}: ${fault.code}: ${fault.reason}${still_open(fault) ? ' (still open, listed)' : ''}`);
  for (const { language, key, where } of missing) console.log(`${where}: ${key} is missing from ${language}.json`);
  console.log(`${keys.length} built keys, ${wrong.length} faults, ${faults.length - wrong.length} still open, ${missing.length} missing`);
  process.exit(wrong.length || missing.length ? 1 : 0);
}
