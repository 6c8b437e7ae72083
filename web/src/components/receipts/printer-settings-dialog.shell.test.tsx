import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const { PrinterSettingsDialog } = await import('./printer-settings-dialog');
const { DEFAULT_RECEIPT_SETTINGS, receipt_settings, RECEIPT_SETTINGS_KEY, set_receipt_settings } = await import('@/lib/receipts/settings');

const PRINTERS = [
  { name: 'HP LaserJet', driver: 'HP PCL 6', port: 'IP_10.0.0.5', isDefault: true, isVirtual: false, problem: null },
  { name: 'Microsoft Print to PDF', driver: 'Microsoft Print To PDF', port: 'PORTPROMPT:', isDefault: false, isVirtual: true, problem: null },
  { name: 'XP-80C', driver: 'XP-80', port: 'USB001', isDefault: false, isVirtual: false, problem: 'paper_out' },
];

beforeEach(() => {
  shell.calls.length = 0;
  shell.on('list_printers', () => PRINTERS);
  shell.on('print_raw', () => ({ problem: null }));
  set_receipt_settings({ ...DEFAULT_RECEIPT_SETTINGS });
});

function open_dialog() {
  render_in_test_gym(
    <>
      <PrinterSettingsDialog open onOpenChange={() => undefined} />
      <Toaster />
    </>,
    { abilities: ['sell_products'], role: 'receptionist', paths: ['/g/:gymId'], path: `/g/${TEST_GYM}` },
  );
  return screen.getByRole('dialog', { name: 'Receipts & printer' });
}

const stored = () => JSON.parse(localStorage.getItem(RECEIPT_SETTINGS_KEY) ?? '{}');

describe('the printer settings in the desktop program', () => {
  it('offers direct printing with the receipt printers first and keeps each choice at once', async () => {
    const dialog = open_dialog();
    expect(
      within(dialog)
        .getAllByRole('radio')
        .map((r) => r.closest('label')?.querySelector('span > span')?.textContent),
    ).toEqual(['No automatic receipt', 'Print dialog', 'Receipt printer']);
    expect(within(dialog).queryByLabelText('Paper width')).toBeNull();
    expect(shell.called('list_printers')).toHaveLength(0);

    await userEvent.click(within(dialog).getByRole('radio', { name: /Receipt printer/ }));
    expect(stored().mode).toBe('direct');
    const printer = within(dialog).getByLabelText('Printer');
    await waitFor(() => expect(within(printer).getAllByRole('option')).toHaveLength(3));
    expect(
      within(printer)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Choose a printer…', 'XP-80C', 'HP LaserJet · default']);
    expect(within(dialog).getByRole('button', { name: 'Test print' })).toBeDisabled();

    await userEvent.selectOptions(printer, 'XP-80C');
    expect(stored().printer).toBe('XP-80C');
    expect(within(dialog).getByRole('alert')).toHaveTextContent('The printer is out of paper.');

    await userEvent.selectOptions(within(dialog).getByLabelText('Paper width'), '58');
    await userEvent.click(within(dialog).getByRole('switch', { name: 'Open the cash drawer' }));
    await userEvent.click(within(dialog).getByRole('switch', { name: 'Print every sale' }));
    await userEvent.type(within(dialog).getByLabelText('Receipt footer'), 'Merci');
    expect(stored()).toEqual({ mode: 'direct', printer: 'XP-80C', paperMm: 58, autoPrint: false, drawer: true, footer: 'Merci' });
    expect(receipt_settings.get().footer).toBe('Merci');
    expect(within(dialog).getByLabelText('Receipt footer')).toHaveAttribute('maxLength', '120');

    await userEvent.click(within(dialog).getByRole('button', { name: 'Refresh the printer list' }));
    await waitFor(() => expect(shell.called('list_printers')).toHaveLength(2));
  });

  it('opens the drawer and tells how it went', async () => {
    set_receipt_settings({ mode: 'direct', printer: 'XP-80C' });
    const dialog = open_dialog();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Open drawer' }));
    expect(await screen.findByText('Sent to the printer')).toBeInTheDocument();
    expect(shell.called('print_raw').map((job) => job.data)).toEqual([[0x1b, 0x40, 0x1b, 0x70, 0x00, 0x19, 0xfa]]);

    shell.on('print_raw', () => ({ problem: 'offline' }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Open drawer' }));
    expect(await screen.findByText('The printer is offline.')).toBeInTheDocument();

    shell.on('print_raw', () => {
      throw 'access denied';
    });
    await userEvent.click(within(dialog).getByRole('button', { name: 'Open drawer' }));
    expect(await screen.findByText('access denied')).toBeInTheDocument();
  });

  it('shows when the PC has no printer', async () => {
    shell.on('list_printers', () => []);
    set_receipt_settings({ mode: 'direct' });
    const dialog = open_dialog();
    expect(await within(dialog).findByText('No printer found on this PC.')).toBeInTheDocument();
  });
});
