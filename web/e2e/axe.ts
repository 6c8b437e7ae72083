import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import en from '../src/lib/i18n/locales/en.json';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** The impacts that fail a page; minor and moderate findings are left to review. */
const FAILING = new Set(['serious', 'critical']);

type Finding = { id: string; impact: string | null; help: string; targets: string[] };
type Report = { findings: Finding[]; mains: number; h1s: number };

/** The dictionaries' top-level groups: a shown text beginning with one and a dot reads as a key. */
const GROUPS = Object.keys(en);

/**
 * The texts on the page that are translation keys ("payments.member"): what
 * the page shows when it asks for a key no dictionary holds. Text that is
 * shown or read out (the sr-only texts among it), the accessible names and
 * descriptions, placeholders and titles, and the document's title.
 */
export function shown_keys(page: Page): Promise<string[]> {
  return page.evaluate((groups) => {
    // Not after a letter, a dot, "@", "/" or ":" (an address, an e-mail); a file name ("members.csv") is no key.
    const key = new RegExp(`(?<![\\w.@/:-])(?:${groups.join('|')})\\.[A-Za-z][\\w]*(?:\\.\\w+)*(?![\\w.@/-])`, 'g');
    const file = /\.(csv|json|png|jpe?g|pdf|xlsx?|txt|html?)$/i;
    const found = new Set<string>();
    const look = (text: string | null | undefined, where: string) => {
      for (const [match] of (text ?? '').matchAll(key)) if (!file.test(match)) found.add(`${match} (${where})`);
    };
    const shown = (element: Element) => element.checkVisibility({ visibilityProperty: true });
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (parent && !parent.closest('script, style, template') && shown(parent)) look(node.textContent, parent.tagName.toLowerCase());
    }
    for (const element of document.body.querySelectorAll('[aria-label], [aria-description], [placeholder], [title], [alt]')) {
      if (!shown(element)) continue;
      for (const name of ['aria-label', 'aria-description', 'placeholder', 'title', 'alt']) look(element.getAttribute(name), `${element.tagName.toLowerCase()} ${name}`);
    }
    look(document.title, 'document title');
    return [...found];
  }, GROUPS);
}

/**
 * Checks the page as it is now: axe-core's rules (serious and critical
 * violations fail; `only` limits them to the named rules), exactly one
 * `main` landmark, exactly one `h1`, and no text that is a translation key.
 * Call it after each navigation, once the page's content is shown.
 *
 * The page's content-security policy refuses injected script tags, so axe's
 * source is evaluated directly in the page.
 */
export async function expect_accessible(page: Page, where = new URL(page.url()).pathname, options: { only?: string[] } = {}): Promise<void> {
  // A lazily loaded page shows the loader until its code arrives: give it a
  // moment to draw its heading (the count below still fails a page without one).
  await page.waitForFunction(() => document.querySelectorAll('h1, [role="heading"][aria-level="1"]').length > 0, null, { timeout: 5000 }).catch(() => undefined);
  // Fonts loaded and colour transitions (a theme change, a hover) run to their end, so that contrast is measured at rest.
  await page.evaluate(async () => {
    await document.fonts.ready;
    for (const animation of document.getAnimations()) if (animation instanceof CSSTransition) animation.finish();
  });
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  const report: Report = await page.evaluate(async (only) => {
    type Axe = {
      run(context: Document, options: object): Promise<{ violations: { id: string; impact: string | null; help: string; nodes: { target: unknown[] }[] }[] }>;
    };
    const axe = (window as unknown as { axe: Axe }).axe;
    const result = await axe.run(document, { resultTypes: ['violations'], ...(only ? { runOnly: { type: 'rule', values: only } } : {}) });
    const shown = (element: Element) => !!(element as HTMLElement).offsetParent || getComputedStyle(element).position === 'fixed';
    return {
      findings: result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, targets: v.nodes.map((n) => n.target.join(' ')) })),
      mains: [...document.querySelectorAll('main, [role="main"]')].filter(shown).length,
      h1s: [...document.querySelectorAll('h1, [role="heading"][aria-level="1"]')].filter(shown).length,
    };
  }, options.only ?? null);
  const problems = report.findings
    .filter((f) => f.impact && FAILING.has(f.impact))
    .map((f) => `${f.impact} ${f.id}: ${f.help}\n    ${f.targets.slice(0, 5).join('\n    ')}`);
  if (report.mains !== 1) problems.push(`${report.mains} main landmarks instead of one`);
  if (report.h1s !== 1) problems.push(`${report.h1s} h1 headings instead of one`);
  for (const shown of await shown_keys(page)) problems.push(`a translation key shown as text: ${shown}`);
  if (problems.length) throw new Error(`accessibility of ${where}:\n  ${problems.join('\n  ')}`);
}

/**
 * Walks the page with the Tab key (at most `stops` stops) and fails when a
 * focused control shows no ring or one below 3:1 against the background
 * behind it. Leaves the focus where it started (the body).
 */
export async function expect_focus_rings(page: Page, where = new URL(page.url()).pathname, stops = 25): Promise<void> {
  const problems: string[] = [];
  const seen = new Set<string>();
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  for (let i = 0; i < stops; i++) {
    await page.keyboard.press('Tab');
    const ring = await page.evaluate(() => {
      const element = document.activeElement as HTMLElement | null;
      if (!element || element === document.body) return null;
      // A colour transition would show the ring on its way in: take its end.
      for (const animation of element.getAnimations()) if (animation instanceof CSSTransition) animation.finish();
      const rgba = (text: string): number[] => {
        const m = text.match(/[\d.]+/g)?.map(Number) ?? [0, 0, 0, 0];
        return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1];
      };
      // The colour behind the element: its ancestors' backgrounds blended from the page up.
      const layers: number[][] = [];
      for (let node: Element | null = element.parentElement; node; node = node.parentElement) {
        const colour = rgba(getComputedStyle(node).backgroundColor);
        if (colour[3] > 0) layers.push(colour);
        if (colour[3] >= 1) break;
      }
      let behind = [255, 255, 255];
      for (const [r, g, b, a] of layers.reverse()) behind = [r * a + behind[0] * (1 - a), g * a + behind[1] * (1 - a), b * a + behind[2] * (1 - a)];
      const luminance = ([r, g, b]: number[]) =>
        [r, g, b].map((c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)).reduce((sum, c, k) => sum + c * [0.2126, 0.7152, 0.0722][k], 0);
      const style = getComputedStyle(element);
      const [r, g, b, a] = rgba(style.outlineColor);
      const ring = [r * a + behind[0] * (1 - a), g * a + behind[1] * (1 - a), b * a + behind[2] * (1 - a)];
      const [hi, lo] = [luminance(ring), luminance(behind)].sort((x, y) => y - x);
      const name = `${element.tagName.toLowerCase()} "${(element.getAttribute('aria-label') || element.textContent || '').trim().slice(0, 40)}"`;
      return { name, style: style.outlineStyle, width: parseFloat(style.outlineWidth), contrast: (hi + 0.05) / (lo + 0.05) };
    });
    if (!ring) break;
    if (seen.has(ring.name)) continue;
    seen.add(ring.name);
    if (ring.style === 'none' || ring.width < 2) problems.push(`${ring.name}: no focus ring`);
    else if (ring.contrast < 3) problems.push(`${ring.name}: focus ring at ${ring.contrast.toFixed(2)}:1`);
  }
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  if (problems.length) throw new Error(`focus rings of ${where}:\n  ${problems.join('\n  ')}`);
}
