import type { BrowserContext, Locator, Page } from 'playwright-core';
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { browser_for_file, RESULTS, watch_errors } from './browser';
import { hosted_api } from './hosted-api';

const { page_origin, api_origin } = inject('hosted');
const browser = browser_for_file();

/** This file's own owner and gym, so that its members meet no other test's. */
const OWNER = { name: 'Rachid Zerrouki', phone: '0551778899', password: 'layout-club-2025', gym: 'Club Sportif Hammam Bouhadjar', wilaya: 'Aïn Témouchent' };
const LANGS = {
  fr: {
    locale: 'fr-FR',
    login: 'Téléphone ou e-mail',
    password: 'Mot de passe',
    submit: 'Se connecter',
    actions: ['Pointer', "Modifier l'adhérent", 'Renouveler', 'Adhérent', "Supprimer l'adhérent"],
    joined: 'Inscrit le',
    pay: 'Encaisser un paiement',
    edit: "Modifier l'adhérent",
    save: 'Enregistrer',
    code: "Code d'entrée",
    close: 'Fermer',
  },
  ar: {
    locale: 'ar-DZ',
    login: 'الهاتف أو البريد الإلكتروني',
    password: 'كلمة المرور',
    submit: 'تسجيل الدخول',
    actions: ['تسجيل الحضور', 'تعديل العضو', 'تجديد', 'العضو', 'حذف العضو'],
    joined: 'انضم في',
    pay: 'تسجيل دفعة',
    edit: 'تعديل العضو',
    save: 'حفظ',
    code: 'رمز الدخول',
    close: 'إغلاق',
  },
} as const;
const LONG_NAME = 'Abdelkader Benbouzid-Mostefaoui';
type Lang = keyof typeof LANGS;

const hosted = hosted_api(api_origin);
let gym_id = 0;
let token = '';
let member_id = '';
const sessions: Partial<Record<Lang, Awaited<ReturnType<BrowserContext['storageState']>>>> = {};

beforeAll(async () => {
  ({ gym_id, token } = await hosted.owner_gym(OWNER, 'fr'));
  const call = <T>(method: string, path: string, body?: unknown) => hosted.call<T>(method, `/gyms/${gym_id}${path}`, body, token);
  // Long names, large amounts and a debt: the widest rows the lists meet.
  const names = [LONG_NAME, 'Fatima Zohra Ould Kaddour', 'Mohamed El Amine Belhadj'];
  for (const [i, full_name] of names.entries()) {
    const member = await call<{ id: string }>('POST', '/members', {
      full_name,
      phone: `0661 22 33 4${i}`,
      membership: { duration_days: 365, price: 125_000, amount_paid: 100_000 + i, payment_method: 'cash' },
    });
    member_id ||= member.id;
  }
});

/** A page of this gym in the language, signed in once per language and then from the same session. */
async function gym_page(lang: Lang, viewport: { width: number; height: number }): Promise<Page> {
  const text = LANGS[lang];
  const context = await browser.new_context({ baseURL: page_origin, viewport, locale: text.locale, ...(sessions[lang] ? { storageState: sessions[lang] } : {}) });
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  if (!sessions[lang]) {
    await page.goto('/login');
    await page.getByLabel(text.login).fill(OWNER.phone);
    await page.getByLabel(text.password, { exact: true }).fill(OWNER.password);
    await page.getByRole('button', { name: text.submit }).click();
    await page.waitForURL(`**/g/${gym_id}`);
    sessions[lang] = await context.storageState();
  }
  return page;
}

/**
 * How far the document scrolls sideways, with the elements that stick out
 * of the window where nothing clips them: what a failure names.
 */
function sideways(page: Page) {
  return page.evaluate(() => {
    const root = document.scrollingElement ?? document.documentElement;
    const out: string[] = [];
    const name = (element: Element) => `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}.${[...element.classList].slice(0, 4).join('.')}`;
    const outside = (box: DOMRect) => box.right > innerWidth + 0.5 || box.left < -0.5;
    // Inside a box that scrolls or clips sideways (a wide table in its
    // scroller), what sticks out is hidden; an absolutely placed box only by
    // its frame (its nearest positioned ancestor) or what holds that frame.
    const clipped = (element: Element) => {
      let position = getComputedStyle(element).position;
      if (position === 'fixed') return false;
      for (let up = element.parentElement; up && up !== document.body; up = up.parentElement) {
        const style = getComputedStyle(up);
        if (position === 'absolute') {
          if (style.position === 'static') continue;
          position = style.position;
        }
        if (style.overflowX !== 'visible' && !outside(up.getBoundingClientRect())) return true;
      }
      return false;
    };
    for (const element of document.querySelectorAll('body *')) {
      const box = element.getBoundingClientRect();
      if (!outside(box) || clipped(element)) continue;
      out.push(`${name(element)} [${Math.round(box.left)}, ${Math.round(box.right)}] ${(element.textContent ?? '').slice(0, 30)}`);
      if (out.length >= 8) break;
    }
    return { extra: root.scrollWidth - innerWidth, out };
  });
}

/** The cells matched that lie, even in part, outside the visible box of their table's scroller. */
function cells_outside_scroller(page: Page, selector: string) {
  return page.evaluate((selector) => {
    const out: string[] = [];
    for (const cell of document.querySelectorAll(selector)) {
      const scroller = cell.closest('table')?.parentElement;
      if (!scroller) continue;
      const [box, frame] = [cell.getBoundingClientRect(), scroller.getBoundingClientRect()];
      if (box.left < frame.left - 0.5 || box.right > frame.right + 0.5)
        out.push(`${cell.textContent} [${Math.round(box.left)}, ${Math.round(box.right)}] out of [${Math.round(frame.left)}, ${Math.round(frame.right)}]`);
    }
    return out;
  }, selector);
}

/** The element's lines of text: its height over its line height. */
function lines(locator: Locator): Promise<number> {
  return locator.evaluate((element) => Math.round(element.getBoundingClientRect().height / parseFloat(getComputedStyle(element).lineHeight)));
}

describe('pages that fit the window', () => {
  for (const lang of ['fr', 'ar'] as const) {
    it(`members and payments at 960 × 640 scroll only downwards, the amounts inside their card (${lang})`, async () => {
      const page = await gym_page(lang, { width: 960, height: 640 });
      const errors = watch_errors(page);
      // The members list may scroll its own table sideways; the payments' amounts, their table's last column, show whole.
      for (const { where, amounts_shown } of [
        { where: 'members', amounts_shown: false },
        { where: 'payments', amounts_shown: true },
      ]) {
        await page.goto(`/g/${gym_id}/${where}`);
        await page.locator('main table tbody tr').filter({ hasText: 'Abdelkader' }).first().waitFor();
        await expect_accessible(page, `${where} at 960 × 640 (${lang})`);
        await page.screenshot({ path: `${RESULTS}layout-${where}-960-${lang}.png` });
        expect(await sideways(page), where).toEqual({ extra: 0, out: [] });
        if (amounts_shown) expect(await cells_outside_scroller(page, 'main table tr > :last-child')).toEqual([]);
      }
      expect(errors).toEqual([]);
    });
  }

  for (const lang of ['fr', 'ar'] as const) {
    it(`the member page at 1366 × 768 keeps the name on one line, the actions under it (${lang})`, async () => {
      const text = LANGS[lang];
      const page = await gym_page(lang, { width: 1366, height: 768 });
      const errors = watch_errors(page);
      await page.goto(`/g/${gym_id}/members/${member_id}`);
      const name = page.getByRole('heading', { level: 1, name: LONG_NAME });
      await name.waitFor();
      const main = page.getByRole('main');
      const actions = text.actions.map((label) => main.getByRole('button', { name: label, exact: true }));
      for (const action of actions) await action.waitFor();
      await expect_accessible(page, `member page at 1366 × 768 (${lang})`);
      await page.screenshot({ path: `${RESULTS}layout-member-header-1366-${lang}.png` });

      expect(await lines(name)).toBe(1);
      expect(await lines(main.getByRole('listitem').filter({ hasText: text.joined }))).toBe(1);
      const name_box = (await name.boundingBox())!;
      for (const [i, action] of actions.entries()) {
        const box = (await action.boundingBox())!;
        expect(box.y, text.actions[i]).toBeGreaterThanOrEqual(name_box.y + name_box.height);
      }
      expect(await sideways(page)).toEqual({ extra: 0, out: [] });
      expect(errors).toEqual([]);
    });
  }

  for (const lang of ['fr', 'ar'] as const) {
    it(`a toast shown over an open dialog keeps off its title and its buttons at 960 × 640 (${lang})`, async () => {
      const text = LANGS[lang];
      const page = await gym_page(lang, { width: 960, height: 640 });
      const errors = watch_errors(page);
      // The server refuses the payment and the member's change with a message of its own: the dialogs stay open and toast it.
      const refusal = `Refus du serveur ${lang}`;
      const refused = [`/gyms/${gym_id}/members/${member_id}/debts/pay`, `/gyms/${gym_id}/members/${member_id}`];
      await page.context().route(`${api_origin}/api/v1/**`, (route) => {
        const request = route.request();
        const path = new URL(request.url()).pathname.replace(/^\/api\/v1/, '');
        if (!['POST', 'PUT'].includes(request.method()) || !refused.includes(path)) return route.fallback();
        return route.fulfill({
          status: 409,
          contentType: 'application/json',
          headers: { 'Access-Control-Allow-Origin': page_origin, 'Access-Control-Allow-Credentials': 'true' },
          body: JSON.stringify({ message: refusal }),
        });
      });
      await page.goto(`/g/${gym_id}/members/${member_id}`);
      await page.getByRole('heading', { level: 1, name: LONG_NAME }).waitFor();
      await expect_accessible(page, `member page at 960 × 640 (${lang})`);

      // A small dialog (the debt payment) and one as tall as the window (the member's edit).
      // The payment goes as prefilled; the edit sends only a change, so one is made.
      for (const { opener, title, shot, change } of [
        { opener: text.pay, title: text.pay, shot: 'small', change: null },
        { opener: text.edit, title: text.edit, shot: 'tall', change: text.code },
      ]) {
        await page.getByRole('main').getByRole('button', { name: opener, exact: true }).click();
        const dialog = page.getByRole('dialog', { name: title });
        await dialog.waitFor();
        if (change) await dialog.getByLabel(change).fill('7391');
        await dialog.getByRole('button', { name: text.save, exact: true }).click();
        const toast = page.locator('[data-sonner-toast]').filter({ hasText: refusal });
        await toast.waitFor();
        await page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== 'running'), null, { timeout: 5_000 });
        await page.screenshot({ path: `${RESULTS}layout-toast-over-${shot}-dialog-960-${lang}.png` });
        const box = (await toast.boundingBox())!;
        for (const part of ['header', 'footer']) {
          const covered = (await dialog.locator(`[data-dialog-${part}]`).boundingBox())!;
          const overlap = box.y < covered.y + covered.height && covered.y < box.y + box.height && box.x < covered.x + covered.width && covered.x < box.x + box.width;
          expect(overlap, `the toast ${JSON.stringify(box)} over the ${shot} dialog's ${part} ${JSON.stringify(covered)}`).toBe(false);
        }
        // The toast takes the pointer over the dialog, and closing it leaves the dialog open.
        await toast.getByRole('button', { name: text.close }).click();
        await toast.waitFor({ state: 'detached' });
        expect(await dialog.isVisible()).toBe(true);
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached' });
      }
      expect(errors).toEqual([]);
    });
  }
});
