import { describe, expect, it } from 'vitest';
import { is_receipt_printer, list_receipt_printers, sort_receipt_printers, type ReceiptPrinter } from './printer';

const printer = (name: string, driver = '', extra: Partial<ReceiptPrinter> = {}): ReceiptPrinter => ({
  name,
  driver,
  port: 'USB001',
  isDefault: false,
  isVirtual: false,
  problem: null,
  ...extra,
});

describe('receipt printers', () => {
  it.each([
    ['XP-80C', '', true],
    ['POS-58', '', true],
    ['POS 80 Printer', '', true],
    ['EPSON TM-T20II Receipt', '', true],
    ['TM-m30', '', true],
    ['Star TSP143', '', true],
    ['Generic / Text Only', '', true],
    ['Rongta RP80', '', true],
    ['BIXOLON SRP-350plus', '', true],
    ['Caisse comptoir', 'Xprinter XP-58 driver', true],
    ['Printer 80mm Series', '', true],
    ['HP LaserJet Pro M404', 'HP Universal Printing PCL 6', false],
    ['Canon iP2700 series', '', false],
    ['Brother HL-L2350DW', 'Brother Laser Type1 Class Driver', false],
    ['Purpose Office', '', false],
    ['Microsoft XPS Document Writer', '', false],
  ])('%s (%s) is a receipt printer: %s', (name, driver, expected) => {
    expect(is_receipt_printer(printer(name, driver))).toBe(expected);
  });

  it('leaves out the virtual printers and puts the receipt printers first, each group by name', () => {
    const sorted = sort_receipt_printers([
      printer('HP LaserJet', 'HP PCL 6', { isDefault: true }),
      printer('Microsoft Print to PDF', 'Microsoft Print To PDF', { isVirtual: true }),
      printer('XP-80C'),
      printer('Canon MG3600'),
      printer('Counter', 'POS-58 Thermal'),
      printer('EPSON TM-T20II'),
    ]);
    expect(sorted.map((p) => p.name)).toEqual(['Counter', 'EPSON TM-T20II', 'XP-80C', 'Canon MG3600', 'HP LaserJet']);
  });

  it('lists no printer in a plain browser', async () => {
    await expect(list_receipt_printers()).resolves.toEqual([]);
  });
});
