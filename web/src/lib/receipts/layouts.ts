/**
 * The receipts this program prints, laid out as simple lines that both the
 * thermal raster and the HTML receipt draw.
 */
import i18n from 'i18next';
import { format_date_time, format_money, read_date } from '@/lib/format';
import { current_language } from '@/lib/i18n';
import { payment_method_label } from '@/lib/i18n/labels';
import type { CashSession, Order } from '@/lib/shop/types';
import { format_weight, is_weighed, price_label } from '@/lib/shop/units';
import { LRM, ltr, numbers_ltr, own, signed, without_marks, type ReceiptGym, type ReceiptLine, type ReceiptSize } from './lines';

const t = (key: string, options?: Record<string, unknown>) => i18n.t(key, options) as string;

const text = (value: string, size: ReceiptSize, extra: { center?: boolean; bold?: boolean } = {}): ReceiptLine => ({
  kind: 'text',
  text: value,
  size,
  ...extra,
});
const pair = (start: string, end: string, size: ReceiptSize, bold = false): ReceiptLine => ({ kind: 'pair', start, end, size, bold });
const GAP: ReceiptLine = { kind: 'gap' };
const RULE: ReceiptLine = { kind: 'rule' };

function round2(value: number): number {
  return Math.round(value * 100) / 100;
}

/** An amount in the gym's money, its number kept left to right and a minus that stays in front of it. */
function money(amount: number, currency: string): string {
  return amount < 0 ? signed(numbers_ltr(format_money(-amount, currency)), '-') : numbers_ltr(format_money(amount, currency));
}

/**
 * A date and time as receipts print it. In Arabic it is written with digits
 * only ("16/12/2026 09:45") between two left-to-right marks: the locale's own
 * form mixes right-to-left marks and an Arabic comma into the digits, which a
 * canvas lays out in a scrambled order.
 */
function when(value: string | Date | null | undefined): string {
  if (current_language() !== 'ar') return ltr(without_marks(format_date_time(value)));
  const date = read_date(value ?? null);
  if (!date) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  const digits = `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
  return `${LRM}${digits}${LRM}`;
}

function header(gym: ReceiptGym, with_gap: boolean): ReceiptLine[] {
  const lines: ReceiptLine[] = [text(own(gym.name), 'lg', { center: true, bold: true })];
  const place = [gym.address, gym.city]
    .map((part) => part?.trim())
    .filter(Boolean)
    .join(', ');
  if (place) lines.push(text(own(place), 'sm', { center: true }));
  if (gym.phone?.trim()) lines.push(text(ltr(gym.phone.trim()), 'sm', { center: true }));
  if (with_gap) lines.push(GAP);
  return lines;
}

/** The customer's receipt of a sale, with what was returned and refunded since. */
export function sale_receipt(order: Order, gym: ReceiptGym, footer: string): ReceiptLine[] {
  const currency = gym.currency;
  const lines = header(gym, true);
  lines.push(text(t('receipt.title'), 'md', { center: true, bold: true }));
  const refunded = Number(order.refunded_amount) || 0;
  if (refunded > 0 && refunded >= order.total) {
    lines.push(text(`*** ${t('receipt.refundedAll')} ***`, 'lg', { center: true, bold: true }));
  }
  lines.push(GAP);

  lines.push(pair(t('receipt.number'), ltr(`#${order.number}`), 'sm'));
  lines.push(pair(t('receipt.date'), when(order.completed_at ?? order.created_at), 'sm'));
  if (order.member?.full_name) lines.push(pair(t('receipt.customer'), own(order.member.full_name), 'sm'));
  if (order.recorded_by?.name) lines.push(pair(t('receipt.servedBy'), own(order.recorded_by.name), 'sm'));
  lines.push(RULE);

  for (const item of order.items) {
    const weighed = is_weighed(item);
    lines.push(text(own(item.name), 'md'));
    const quantity = weighed ? numbers_ltr(format_weight(item.quantity)) : ltr(item.quantity);
    lines.push(pair(`${quantity} × ${numbers_ltr(price_label(item.unit_price, currency, weighed))}`, money(item.total, currency), 'sm'));
    if (item.refunded_quantity > 0) {
      lines.push(
        text(
          weighed
            ? t('receipt.returnedWeight', { weight: numbers_ltr(format_weight(item.refunded_quantity)) })
            : t('receipt.returned', { count: item.refunded_quantity }),
          'sm',
        ),
      );
    }
  }

  lines.push(RULE);
  if (order.discount > 0) {
    lines.push(pair(t('receipt.subtotal'), money(order.subtotal || order.total, currency), 'md'));
    lines.push(pair(t('receipt.discount'), money(-order.discount, currency), 'md'));
  }
  lines.push(pair(t('receipt.total'), money(order.total, currency), 'lg', true));

  const paid = Number(order.amount_paid) || 0;
  if (order.payment_method) lines.push(pair(payment_method_label(t, order.payment_method), money(paid, currency), 'md'));
  if (order.cash_received !== null && order.cash_received !== undefined && order.cash_received > paid) {
    lines.push(pair(t('receipt.received'), money(order.cash_received, currency), 'md'));
    lines.push(pair(t('receipt.change'), money(round2(order.cash_received - paid), currency), 'md', true));
  }
  const credit = round2(order.total - paid);
  if (credit > 0) lines.push(pair(t('receipt.onCredit'), money(credit, currency), 'md', true));
  if (refunded > 0) lines.push(pair(t('receipt.refunded'), money(-refunded, currency), 'md'));

  if (order.note?.trim()) lines.push(GAP, text(own(order.note.trim()), 'sm'));
  if (footer.trim()) lines.push(GAP, text(own(footer.trim()), 'sm', { center: true }));
  return lines;
}

/** The closing slip of a cash drawer session: its figures, what was counted and the difference. */
export function cash_closing_receipt(session: CashSession, gym: ReceiptGym): ReceiptLine[] {
  const currency = gym.currency;
  const lines = header(gym, true);
  lines.push(text(t('receipt.cashTitle'), 'md', { center: true, bold: true }), GAP);

  lines.push(pair(t('receipt.opened'), when(session.opened_at), 'sm'));
  if (session.opened_by?.name) lines.push(pair('', own(session.opened_by.name), 'sm'));
  if (session.closed_at) {
    lines.push(pair(t('receipt.closed'), when(session.closed_at), 'sm'));
    if (session.closed_by?.name) lines.push(pair('', own(session.closed_by.name), 'sm'));
  }
  lines.push(RULE);

  lines.push(pair(t('receipt.float'), money(session.opening_float, currency), 'md'));
  for (const source of session.figures?.by_source ?? []) {
    lines.push(pair(`${t(`cash.sources.${source.source}`)} (${ltr(source.count)})`, money(source.amount, currency), 'md'));
  }
  const given_back = session.figures?.given_back ?? 0;
  if (given_back > 0) lines.push(pair(t('receipt.givenBack'), money(-given_back, currency), 'md'));
  lines.push(RULE);

  lines.push(pair(t('receipt.expected'), money(session.expected_cash ?? 0, currency), 'md', true));
  lines.push(pair(t('receipt.counted'), money(session.counted_cash ?? 0, currency), 'md', true));
  // A difference under a cent is rounding, not money: the drawer balances
  // (as the page reads it).
  const raw = session.difference ?? 0;
  const difference = Math.abs(raw) < 0.01 ? 0 : raw;
  const label = difference === 0 ? 'cash.balanced' : difference > 0 ? 'cash.over' : 'cash.short';
  const value = difference > 0 ? signed(numbers_ltr(format_money(difference, currency)), '+') : money(difference, currency);
  lines.push(pair(t(label), value, 'lg', true));

  if (session.note?.trim()) lines.push(GAP, text(own(session.note.trim()), 'sm'));
  return lines;
}

/** A page to check the printer: the paper's width, Arabic and accented letters, digits. */
export function test_receipt(gym: ReceiptGym, now: Date = new Date()): ReceiptLine[] {
  return [
    ...header(gym, false),
    text(t('receipt.testTitle'), 'md', { center: true }),
    text(when(now), 'sm', { center: true }),
    GAP,
    { kind: 'ruler' },
    text(t('receipt.testWidthHint'), 'sm', { center: true }),
    GAP,
    text('شكراً لزيارتكم — مرحبا', 'md'),
    text('Reçu été déjà à bientôt', 'md'),
    text('Thank you 0123456789', 'md'),
    RULE,
    pair(t('receipt.total'), money(1234, gym.currency), 'lg', true),
  ];
}
