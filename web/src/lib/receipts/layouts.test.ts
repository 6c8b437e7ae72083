import i18n from 'i18next';
import { describe, expect, it } from 'vitest';
import { format_date_time } from '@/lib/format';
import { cash_closing_receipt, sale_receipt, test_receipt } from './layouts';
import type { ReceiptLine } from './lines';
import { GYM, item, order, plain, session } from './test-kit';

const at = (iso: string) => format_date_time(iso).replace(/\u202f|\u00a0/g, ' ');
const line_of = (lines: ReceiptLine[], label: string) => lines.find((l) => l.kind === 'pair' && l.start === label);

describe('the sale receipt', () => {
  it('lays out a sale refunded in full: banner, items with what came back, change and the refund as a minus', () => {
    const sale = order({
      member: { id: 'm1', full_name: 'Yacine Benali' },
      items: [
        item({ name: 'Whey 1 kg', quantity: 2, unit_price: 750, total: 1500, refunded_quantity: 2 }),
        item({ id: 'i2', name: 'Almonds', unit: 'kg', quantity: 250, unit_price: 2400, total: 600, refunded_quantity: 250 }),
      ],
      subtotal: 2100,
      total: 2100,
      amount_paid: 2100,
      cash_received: 3000,
      refunded_amount: 2100,
      note: 'Returned sealed',
    });
    expect(plain(sale_receipt(sale, GYM, '  Thank you!  '))).toEqual([
      'Iron Oran',
      '12 rue Larbi Ben M’hidi, Oran',
      '0550 12 34 56',
      '',
      'RECEIPT',
      '*** REFUNDED ***',
      '',
      'Sale | #42',
      `Date | ${at('2025-03-01T09:05:00Z')}`,
      'Customer | Yacine Benali',
      'Served by | Samira',
      '---',
      'Whey 1 kg',
      '2 × 750 DA | 1,500 DA',
      '  2 returned',
      'Almonds',
      '250 g × 2,400 DA / kg | 600 DA',
      '  250 g returned',
      '---',
      'TOTAL | 2,100 DA',
      'Cash | 2,100 DA',
      'Cash received | 3,000 DA',
      'Change | 900 DA',
      'Refunded | -2,100 DA',
      '',
      'Returned sealed',
      '',
      'Thank you!',
    ]);
    const refunded = line_of(sale_receipt(sale, GYM, ''), 'Refunded');
    expect(refunded?.kind === 'pair' && refunded.end).toBe('\u2066\u200e-2,100\u2069 DA');
  });

  it('shows no banner for a part refund, and the discount under the subtotal', () => {
    const lines = plain(sale_receipt(order({ subtotal: 5000, discount: 500, total: 4500, refunded_amount: 1000 }), GYM, ''));
    expect(lines).not.toContain('*** REFUNDED ***');
    expect(lines).toEqual(expect.arrayContaining(['Subtotal | 5,000 DA', 'Discount | -500 DA', 'Refunded | -1,000 DA']));
    expect(lines.indexOf('Discount | -500 DA')).toBe(lines.indexOf('TOTAL | 4,500 DA') - 1);
  });

  it('prints what a member left on credit, without change when no cash was over', () => {
    const lines = plain(sale_receipt(order({ member: { id: 'm1', full_name: 'Nadia' }, total: 2000, subtotal: 2000, amount_paid: 500, cash_received: 500 }), GYM, ''));
    expect(lines.slice(-2)).toEqual(['Cash | 500 DA', 'On credit | 1,500 DA']);
    const credit = line_of(sale_receipt(order({ total: 2000, amount_paid: 500 }), GYM, ''), 'On credit');
    expect(credit).toMatchObject({ bold: true, size: 'md' });
  });

  it('keeps numbers left to right and leaves out what is unknown', () => {
    const lines = sale_receipt(order({ recorded_by: null, completed_at: null, payment_method: null }), { name: 'Gym', currency: 'EUR' }, ' ');
    expect(plain(lines)).toEqual([
      'Gym',
      '',
      'RECEIPT',
      '',
      'Sale | #42',
      `Date | ${at('2025-03-01T09:00:00Z')}`,
      '---',
      'Whey 1 kg',
      '1 × 4,500 EUR | 4,500 EUR',
      '---',
      'TOTAL | 4,500 EUR',
    ]);
    expect(line_of(lines, 'Sale')).toMatchObject({ end: '\u2066#42\u2069' });
  });
});

describe('an Arabic receipt', () => {
  it("keeps numbers, dates and typed names in their own direction and the words in the line's order", async () => {
    await i18n.changeLanguage('ar');
    try {
      const lines = sale_receipt(
        order({ items: [item({ name: 'Amandes', unit: 'kg', quantity: 250, unit_price: 2400, total: 600 })], total: 600, subtotal: 600, amount_paid: 600 }),
        { ...GYM, address: '12 rue Khemisti' },
        '',
      );
      const LRI = '\u2066';
      const PDI = '\u2069';
      expect(lines[1]).toMatchObject({ text: `\u206812 rue Khemisti, Oran${PDI}` });
      const price = lines.find((l) => l.kind === 'pair' && l.start.includes('×'));
      expect(price).toMatchObject({ start: `${LRI}250${PDI} غ × ${LRI}2.400${PDI} دج / كغ`, end: `${LRI}600${PDI} دج` });
      const date = line_of(lines, 'التاريخ');
      // Digits only, between two left-to-right marks: no right-to-left mark or Arabic comma inside.
      expect(date?.kind === 'pair' && date.end).toMatch(/^\u200e\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}\u200e$/);
    } finally {
      await i18n.changeLanguage('en');
    }
  });
});

describe('the cash closing receipt', () => {
  it('lists who opened and closed, the float, each source, what was given back and the counts', () => {
    expect(plain(cash_closing_receipt(session({ note: 'Two notes torn' }), GYM))).toEqual([
      'Iron Oran',
      '12 rue Larbi Ben M’hidi, Oran',
      '0550 12 34 56',
      '',
      'CASH DRAWER CLOSING',
      '',
      `Opened | ${at('2025-03-01T07:00:00Z')}`,
      ' | Samira',
      `Closed | ${at('2025-03-01T21:00:00Z')}`,
      ' | Karim',
      '---',
      'Opening float | 5,000 DA',
      'Subscriptions (3) | 9,000 DA',
      'Shop (5) | 3,500 DA',
      'Given back | -500 DA',
      '---',
      'Expected | 17,000 DA',
      'Counted | 17,000 DA',
      'Balanced | 0 DA',
      '',
      'Two notes torn',
    ]);
  });

  it.each([
    { difference: 0, counted: 17000, line: 'Balanced | 0 DA' },
    { difference: 0.004, counted: 17000, line: 'Balanced | 0 DA' },
    { difference: 250, counted: 17250, line: 'Over | +250 DA' },
    { difference: -300, counted: 16700, line: 'Short | -300 DA' },
  ])('names a difference of $difference', ({ difference, counted, line }) => {
    const lines = cash_closing_receipt(session({ difference, counted_cash: counted }), GYM);
    const last = lines[lines.length - 1];
    expect(plain([last])).toEqual([line]);
    expect(last).toMatchObject({ size: 'lg', bold: true });
  });

  it('counts absent figures as 0 and leaves out nothing given back', () => {
    const lines = plain(
      cash_closing_receipt(session({ closed_at: null, closed_by: null, expected_cash: null, counted_cash: null, difference: null, figures: null }), GYM),
    );
    expect(lines.slice(6)).toEqual([
      `Opened | ${at('2025-03-01T07:00:00Z')}`,
      ' | Samira',
      '---',
      'Opening float | 5,000 DA',
      '---',
      'Expected | 0 DA',
      'Counted | 0 DA',
      'Balanced | 0 DA',
    ]);
  });
});

describe('the test page', () => {
  it('has the header without its gap, the ruler and the three sample lines', () => {
    const lines = plain(test_receipt(GYM, new Date('2025-03-01T10:00:00Z')));
    expect(lines).toEqual([
      'Iron Oran',
      '12 rue Larbi Ben M’hidi, Oran',
      '0550 12 34 56',
      'Test page',
      at('2025-03-01T10:00:00Z'),
      '',
      '[ruler]',
      'The frame above should reach both edges of the paper.',
      '',
      'شكراً لزيارتكم — مرحبا',
      'Reçu été déjà à bientôt',
      'Thank you 0123456789',
      '---',
      'TOTAL | 1,234 DA',
    ]);
  });
});
