import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { change_language } from '@/lib/i18n';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { LcdAmount, lcd_digits } from './lcd-amount';
import { PrinterSettingsDialog } from './printer-settings-dialog';
import { ReceiptPreview } from './receipt-preview';
import { DEFAULT_RECEIPT_SETTINGS, set_receipt_settings } from '@/lib/receipts/settings';

describe('the amount display', () => {
  it.each([
    [0, '0'],
    [999.6, '1 000'],
    [1234567, '1 234 567'],
    [-1500, '-1 500'],
  ])('shows %s as "%s"', (amount, digits) => {
    expect(lcd_digits(amount)).toBe(digits);
  });

  it('draws the digits over unlit eights of the same width, with the amount in words for screen readers', async () => {
    const clear = vi.fn();
    const { container } = render(
      <LcdAmount label="Total" amount={12345} currency="DZD" onClear={clear}>
        <span>3 products · 5 items</span>
      </LcdAmount>,
    );
    expect(screen.getByTestId('lcd-digits')).toHaveTextContent('12 345');
    expect(screen.getByTestId('lcd-digits').previousElementSibling).toHaveTextContent('88 888');
    expect(container).toHaveTextContent('DA');
    expect(screen.getByText('12,345 DA')).toHaveClass('sr-only');
    expect(screen.getByText('3 products · 5 items')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Clear the cart' }));
    expect(clear).toHaveBeenCalledTimes(1);
  });

  it.each([
    { language: 'fr', sign: 'DA' },
    { language: 'ar', sign: 'دج' },
  ] as const)('writes the dinar as $language does: $sign', async ({ language, sign }) => {
    await act(() => change_language(language));
    try {
      render(<LcdAmount label="Total" amount={1500} currency="DZD" />);
      expect(screen.getByTestId('lcd-digits').parentElement?.nextElementSibling?.textContent).toBe(sign);
    } finally {
      await act(() => change_language('en'));
    }
  });

  it('writes other currencies by their code and has no clear button unless asked', () => {
    const { container } = render(<LcdAmount label="Change" amount={50} currency="EUR" change />);
    expect(container).toHaveTextContent('EUR');
    expect(screen.queryByRole('button')).toBeNull();
  });
});

describe('the receipt preview', () => {
  it('shows texts, pairs at both ends and rules', () => {
    render(
      <ReceiptPreview
        lines={[
          { kind: 'text', text: 'Iron Oran', size: 'lg', center: true, bold: true },
          { kind: 'rule' },
          { kind: 'pair', start: 'TOTAL', end: '1,500 DA', size: 'lg', bold: true },
        ]}
      />,
    );
    const preview = screen.getByTestId('receipt-preview');
    expect(within(preview).getByText('Iron Oran')).toHaveClass('text-center', 'font-bold');
    expect(within(preview).getByRole('separator')).toBeInTheDocument();
    expect(within(preview).getByText('1,500 DA').parentElement).toHaveTextContent('TOTAL1,500 DA');
  });
});

describe('the printer settings in a browser', () => {
  beforeEach(() => set_receipt_settings({ ...DEFAULT_RECEIPT_SETTINGS, mode: 'direct', printer: 'XP-80C' }));

  it('offers no direct printing and reads it as the print dialog', () => {
    render_in_test_gym(<PrinterSettingsDialog open onOpenChange={() => undefined} />, {
      abilities: ['sell_products'],
      role: 'receptionist',
      paths: ['/g/:gymId'],
      path: `/g/${TEST_GYM}`,
    });
    const dialog = screen.getByRole('dialog', { name: 'Receipts & printer' });
    expect(within(dialog).getAllByRole('radio')).toHaveLength(2);
    expect(within(dialog).getByRole('radio', { name: /Print dialog/ })).toBeChecked();
    expect(within(dialog).queryByLabelText('Printer')).toBeNull();
    expect(within(dialog).queryByRole('switch', { name: 'Open the cash drawer' })).toBeNull();
    expect(within(dialog).getByRole('button', { name: 'Test print' })).toBeEnabled();
  });
});
