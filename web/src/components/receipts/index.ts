export { LcdAmount, lcd_digits } from './lcd-amount';
export { PrinterSettingsDialog } from './printer-settings-dialog';
export { ReceiptPreview } from './receipt-preview';
