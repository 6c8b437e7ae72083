#!/usr/bin/env node
// Checks how the web application's folders import each other (web/src):
//
//   features/<f>/  imports only lib/, components/ and its own files;
//   lib/, components/  never import a feature;
//   features, lib and components never import app/ or flows/;
//   app/ and flows/ reach a feature only through its index.ts, or through
//   one of its pages (components/<name>-page.tsx or -window.tsx), which the
//   router loads lazily, each a chunk of its own;
//   no file-level import cycle among the source files.
//
// Every import counts: `import ... from`, `export ... from`, side-effect
// `import '...'`, dynamic `import()` and `vi.mock()`, in .ts and .tsx files,
// tests included. `@/` and relative paths resolve the way tsconfig.json's
// `paths` say. Prints each offence as file:line, the import and the rule, and
// exits 1 when there is one.
//
//   node scripts/check-web-imports.mjs [web-dir]   check (default: web/)
//   node scripts/check-web-imports.mjs --self-test check small fake trees

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SOURCE = /\.(ts|tsx|mts|cts)$/;
const RESOLVE_EXTENSIONS = ['.ts', '.tsx', '.d.ts', '.mts', '.cts', '.js', '.jsx', '.mjs'];
const INDEX_FILES = RESOLVE_EXTENSIONS.map((ext) => `index${ext}`);

// One pattern per kind of import; the specifier is the last group.
const PATTERNS = [
  // import x from '..', import type { x } from '..', export { x } from '..', export * from '..'
  /(?:^|[\n;}])\s*(?:import|export)\s+(?!\()(?:type\s+)?[^'"`;]*?\bfrom\s*(['"])([^'"\n]+)\1/g,
  // import '..'
  /(?:^|[\n;}])\s*import\s*(['"])([^'"\n]+)\1/g,
  // import('..'), typeof import('..')
  /\bimport\s*\(\s*(['"`])([^'"`\n]+)\1/g,
  // vi.mock('..'), vi.doMock('..'), vi.importActual('..'), vi.importMock('..')
  /\bvi\s*\.\s*(?:mock|doMock|unmock|doUnmock|importActual|importMock)\s*(?:<[^>]*>)?\s*\(\s*(['"`])([^'"`\n]+)\1/g,
];

/** Blanks out comments (keeping line breaks) so that commented-out imports do not count. */
function strip_comments(text) {
  let out = '';
  let i = 0;
  let quote = null;
  while (i < text.length) {
    const c = text[i];
    const next = text[i + 1];
    if (quote) {
      out += c;
      if (c === '\\') {
        out += next ?? '';
        i += 2;
        continue;
      }
      if (c === quote || (c === '\n' && quote !== '`')) quote = null;
      i += 1;
      continue;
    }
    if (c === '/' && next === '/') {
      while (i < text.length && text[i] !== '\n') i += 1;
      continue;
    }
    if (c === '/' && next === '*') {
      const end = text.indexOf('*/', i + 2);
      const stop = end < 0 ? text.length : end + 2;
      out += text.slice(i, stop).replace(/[^\n]/g, ' ');
      i = stop;
      continue;
    }
    if (c === '/' && is_regex_start(out)) {
      // A regular-expression literal: copy it whole so that its quotes do not open a string.
      let j = i + 1;
      let in_class = false;
      while (j < text.length && text[j] !== '\n') {
        if (text[j] === '\\') j += 1;
        else if (text[j] === '[') in_class = true;
        else if (text[j] === ']') in_class = false;
        else if (text[j] === '/' && !in_class) break;
        j += 1;
      }
      out += text.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    if (c === "'" || c === '"' || c === '`') quote = c;
    out += c;
    i += 1;
  }
  return out;
}

function is_regex_start(before) {
  const prev = before.replace(/\s+$/, '');
  if (prev === '') return true;
  const last = prev[prev.length - 1];
  if ('([{,;:=!&|?+-*%<>~^'.includes(last)) return true;
  return /\b(?:return|typeof|case|do|else|in|of|new|delete|void|throw|await|yield)$/.test(prev);
}

/** Every import of a file: { line, spec }. */
export function imports_of(text) {
  const code = strip_comments(text);
  const found = new Map();
  for (const pattern of PATTERNS) {
    pattern.lastIndex = 0;
    for (const m of code.matchAll(pattern)) {
      const spec = m[2];
      const at = m.index + m[0].lastIndexOf(spec);
      const line = code.slice(0, at).split('\n').length;
      found.set(`${line}\0${spec}`, { line, spec });
    }
  }
  return [...found.values()].sort((a, b) => a.line - b.line);
}

/** tsconfig.json's `paths` as [prefix, suffix, [targets]] relative to the web folder. */
function read_aliases(web) {
  const file = path.join(web, 'tsconfig.json');
  if (!fs.existsSync(file)) return [];
  const text = fs.readFileSync(file, 'utf8').replace(/^\s*\/\/.*$/gm, '');
  const options = JSON.parse(text).compilerOptions ?? {};
  const base = path.resolve(web, options.baseUrl ?? '.');
  return Object.entries(options.paths ?? {}).map(([pattern, targets]) => {
    const star = pattern.indexOf('*');
    return {
      prefix: star < 0 ? pattern : pattern.slice(0, star),
      suffix: star < 0 ? '' : pattern.slice(star + 1),
      exact: star < 0,
      targets: targets.map((t) => path.resolve(base, t)),
    };
  });
}

function resolve_file(candidate) {
  const tries = [candidate, ...RESOLVE_EXTENSIONS.map((ext) => candidate + ext)];
  // `./x.js` written for `./x.ts`
  const js = candidate.match(/^(.*)\.(m|c)?jsx?$/);
  if (js) tries.push(...['.ts', '.tsx'].map((ext) => js[1] + ext));
  for (const t of tries) {
    if (fs.existsSync(t) && fs.statSync(t).isFile()) return t;
  }
  for (const index of INDEX_FILES) {
    const t = path.join(candidate, index);
    if (fs.existsSync(t)) return t;
  }
  return null;
}

/** The file an import names, or null for a package (or a path that does not exist). */
function resolve(spec, from, aliases) {
  const bare = spec.replace(/[?#].*$/, '');
  if (bare.startsWith('.')) return resolve_file(path.resolve(path.dirname(from), bare));
  for (const a of aliases) {
    if (a.exact ? bare !== a.prefix : !(bare.startsWith(a.prefix) && bare.endsWith(a.suffix))) continue;
    const middle = a.exact ? '' : bare.slice(a.prefix.length, bare.length - a.suffix.length);
    for (const target of a.targets) {
      const hit = resolve_file(target.replace('*', middle));
      if (hit) return hit;
    }
  }
  return null;
}

/** Where a file sits: { area: 'features' | 'lib' | ..., feature, rest }. */
function place(rel) {
  const parts = rel.split('/');
  if (parts[0] === 'features' && parts.length > 2) {
    return { area: 'features', feature: parts[1], rest: parts.slice(2).join('/') };
  }
  return { area: parts.length > 1 ? parts[0] : '', feature: null, rest: parts.slice(1).join('/') };
}

function rule_broken(from, to) {
  if (from.area === 'features') {
    if (to.area === 'features' && to.feature !== from.feature) return 'a feature imports another feature';
    if (to.area === 'app' || to.area === 'flows') return `a feature imports ${to.area}/`;
  }
  if (from.area === 'lib' || from.area === 'components') {
    if (to.area === 'features') return `${from.area}/ imports a feature`;
    if (to.area === 'app' || to.area === 'flows') return `${from.area}/ imports ${to.area}/`;
  }
  if ((from.area === 'app' || from.area === 'flows') && to.area === 'features') {
    if (!/^index\.tsx?$/.test(to.rest) && !/^components\/[\w-]+-(?:page|window)\.tsx$/.test(to.rest)) {
      return `${from.area}/ reaches into a feature past its index.ts`;
    }
  }
  return null;
}

function walk(dir, out = []) {
  if (!fs.existsSync(dir)) return out;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'node_modules') walk(full, out);
    } else if (SOURCE.test(entry.name)) {
      out.push(full);
    }
  }
  return out;
}

/** Strongly connected components with more than one file (or a file importing itself). */
function cycles(graph) {
  const index = new Map();
  const low = new Map();
  const on_stack = new Set();
  const stack = [];
  const found = [];
  let counter = 0;
  const connect = (start) => {
    // Iterative Tarjan, so that a deep import chain does not overflow the call stack.
    const work = [[start, 0]];
    index.set(start, counter);
    low.set(start, counter);
    counter += 1;
    stack.push(start);
    on_stack.add(start);
    while (work.length) {
      const top = work[work.length - 1];
      const [node, i] = top;
      const next = [...(graph.get(node) ?? [])];
      if (i < next.length) {
        top[1] += 1;
        const to = next[i];
        if (!index.has(to)) {
          index.set(to, counter);
          low.set(to, counter);
          counter += 1;
          stack.push(to);
          on_stack.add(to);
          work.push([to, 0]);
        } else if (on_stack.has(to)) {
          low.set(node, Math.min(low.get(node), index.get(to)));
        }
        continue;
      }
      work.pop();
      if (work.length) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) === index.get(node)) {
        const component = [];
        let member;
        do {
          member = stack.pop();
          on_stack.delete(member);
          component.push(member);
        } while (member !== node);
        if (component.length > 1 || graph.get(node)?.has(node)) found.push(component.sort());
      }
    }
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) connect(node);
  return found.sort((a, b) => a[0].localeCompare(b[0]));
}

/** One shortest way round a component, starting and ending at its first file. */
function one_loop(component, graph) {
  const inside = new Set(component);
  const start = component[0];
  const came_from = new Map([[start, null]]);
  const queue = [start];
  while (queue.length) {
    const node = queue.shift();
    for (const to of [...(graph.get(node) ?? [])].sort()) {
      if (!inside.has(to)) continue;
      if (to === start) return rebuild(node, came_from, start);
      if (!came_from.has(to)) {
        came_from.set(to, node);
        queue.push(to);
      }
    }
  }
  return component;
}

function rebuild(last, came_from, start) {
  const way = [];
  for (let at = last; at !== null; at = came_from.get(at)) way.unshift(at);
  return [...way, start];
}

/** All offences in a web folder (one that holds src/ and tsconfig.json), as printable lines. */
export function check(web) {
  const src = path.join(web, 'src');
  const aliases = read_aliases(web);
  const files = walk(src);
  const graph = new Map();
  const problems = [];
  for (const file of files) {
    const rel = path.relative(src, file).split(path.sep).join('/');
    const from = place(rel);
    const edges = new Set();
    graph.set(rel, edges);
    for (const { line, spec } of imports_of(fs.readFileSync(file, 'utf8'))) {
      const target = resolve(spec, file, aliases);
      if (!target || !target.startsWith(src + path.sep)) continue;
      const to_rel = path.relative(src, target).split(path.sep).join('/');
      if (SOURCE.test(to_rel)) edges.add(to_rel);
      const broken = rule_broken(from, place(to_rel));
      if (broken) problems.push(`src/${rel}:${line}: '${spec}' (${broken})`);
    }
  }
  for (const component of cycles(graph)) {
    const loop = one_loop(component, graph);
    const others =
      component.length > loop.length - 1 ? ` (${component.length} files in all: ${component.map((f) => `src/${f}`).join(', ')})` : '';
    problems.push(`import cycle: ${loop.map((f) => `src/${f}`).join(' -> ')}${others}`);
  }
  return problems;
}

// ---------------------------------------------------------------------------
// Self-test: tiny fake trees and what the check must say about each.

const TSCONFIG = JSON.stringify({ compilerOptions: { paths: { '@/*': ['./src/*'] } } });

const CASES = [
  {
    name: 'allowed: feature -> lib, components, own files; app -> feature index or page; lib -> lib',
    tree: {
      'features/a/index.ts': "export { A } from './a';\nexport * from './api';",
      'features/a/a.tsx': "import { Button } from '@/components/ui/button';\nimport { f } from '../../lib/f';\nexport const A = Button ?? f;",
      'features/a/api.ts': "import { g } from '@/lib/g';\nexport const api = g;",
      'features/a/components/a-page.tsx': "import { A } from '../a';\nexport default A;",
      'features/a/a.test.tsx': "import { A } from '.';\nvi.mock('@/lib/f', () => ({}));\nexport const x = A;",
      'lib/f.ts': "import { g } from './g';\nexport const f = g;",
      'lib/g.ts': 'export const g = 1;',
      'components/ui/button.tsx': "import { g } from '@/lib/g';\nexport const Button = g;",
      'app/router.tsx': "import { A } from '@/features/a';\nconst lazy_a = () => import('@/features/a/index');\nconst page = () => import('@/features/a/components/a-page');\nexport const r = [A, lazy_a, page];",
      'app/styles.ts': "import 'some-package/style.css';\n// import { a } from '@/features/a/a';\nexport {};",
    },
    expect: [],
  },
  {
    name: 'feature -> feature, every kind of import',
    tree: {
      'features/a/index.ts': "export const a = 1;",
      'features/b/index.ts': "import { a } from '@/features/a';\nexport const b = a;",
      'features/b/lazy.ts': "export const l = () => import('../a');",
      'features/b/types.ts': "export type { T } from '@/features/a/types';",
      'features/b/b.test.ts': "vi.mock('@/features/a', async (o) => ({ ...(await o<typeof import('@/features/a')>()) }));",
      'features/a/types.ts': 'export type T = number;',
    },
    expect: [
      "src/features/b/b.test.ts:1: '@/features/a' (a feature imports another feature)",
      "src/features/b/index.ts:1: '@/features/a' (a feature imports another feature)",
      "src/features/b/lazy.ts:1: '../a' (a feature imports another feature)",
      "src/features/b/types.ts:1: '@/features/a/types' (a feature imports another feature)",
    ],
  },
  {
    name: 'lib and components -> feature; feature and lib -> app, flows',
    tree: {
      'features/a/index.ts': "import { r } from '@/app/router';\nexport const a = r;",
      'lib/sync.ts': "\n\nimport { a } from '../features/a';\nexport const s = a;",
      'components/ui/card.tsx': "import { a } from '@/features/a';\nexport const c = a;",
      'lib/door.ts': "import { run } from '@/flows/door';\nexport const d = run;",
      'app/router.tsx': 'export const r = 1;',
      'flows/door/index.ts': 'export const run = 1;',
    },
    expect: [
      "src/components/ui/card.tsx:1: '@/features/a' (components/ imports a feature)",
      "src/features/a/index.ts:1: '@/app/router' (a feature imports app/)",
      "src/lib/door.ts:1: '@/flows/door' (lib/ imports flows/)",
      "src/lib/sync.ts:3: '../features/a' (lib/ imports a feature)",
    ],
  },
  {
    name: 'app and flows -> a feature past its index.ts',
    tree: {
      'features/a/index.ts': "export { A } from './components/a';",
      'features/a/components/a.tsx': 'export const A = 1;',
      'app/pages/a-page.tsx': "import { A } from '@/features/a/components/a';\nexport const P = A;",
      'flows/door/index.ts': "vi.mock('../../features/a/components/a');\nexport const run = 1;",
    },
    expect: [
      "src/app/pages/a-page.tsx:1: '@/features/a/components/a' (app/ reaches into a feature past its index.ts)",
      "src/flows/door/index.ts:1: '../../features/a/components/a' (flows/ reaches into a feature past its index.ts)",
    ],
  },
  {
    name: 'a cycle among files, even inside one feature; a file beside it is left out',
    tree: {
      'features/a/index.ts': "export * from './one';",
      'features/a/one.ts': "import { two } from './two';\nexport const one = two;",
      'features/a/two.ts': "import { three } from './three';\nexport const two = three;",
      'features/a/three.ts': "import type { one } from './one';\nexport const three = 3 as unknown as typeof one;",
      'lib/self.ts': "import { self } from './self';\nexport const self = 1;",
    },
    expect: [
      'import cycle: src/features/a/one.ts -> src/features/a/two.ts -> src/features/a/three.ts -> src/features/a/one.ts',
      'import cycle: src/lib/self.ts -> src/lib/self.ts',
    ],
  },
];

function self_test() {
  let failed = 0;
  for (const c of CASES) {
    const web = fs.mkdtempSync(path.join(os.tmpdir(), 'check-web-imports-'));
    try {
      fs.writeFileSync(path.join(web, 'tsconfig.json'), TSCONFIG);
      for (const [file, text] of Object.entries(c.tree)) {
        const full = path.join(web, 'src', file);
        fs.mkdirSync(path.dirname(full), { recursive: true });
        fs.writeFileSync(full, text + '\n');
      }
      const got = check(web).sort();
      const want = [...c.expect].sort();
      if (JSON.stringify(got) !== JSON.stringify(want)) {
        failed += 1;
        console.log(`FAIL ${c.name}\n  expected:\n${want.map((l) => `    ${l}`).join('\n') || '    (nothing)'}\n  got:\n${got.map((l) => `    ${l}`).join('\n') || '    (nothing)'}`);
      } else {
        console.log(`ok   ${c.name}`);
      }
    } finally {
      fs.rmSync(web, { recursive: true, force: true });
    }
  }
  console.log(failed ? `check-web-imports self-test: ${failed} of ${CASES.length} failed` : `check-web-imports self-test: ${CASES.length} passed`);
  return failed ? 1 : 0;
}

function main(argv) {
  if (argv.includes('--self-test')) return self_test();
  const here = path.dirname(fileURLToPath(import.meta.url));
  const web = path.resolve(argv[0] ?? path.join(here, '..', 'web'));
  const problems = check(web);
  if (problems.length) {
    console.log('check-web-imports: imports that break the web layout (see web/README.md):');
    for (const p of problems) console.log(`  ${p}`);
    console.log(`check-web-imports: ${problems.length} problem(s)`);
    return 1;
  }
  console.log('check-web-imports: ok');
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exit(main(process.argv.slice(2)));
}
