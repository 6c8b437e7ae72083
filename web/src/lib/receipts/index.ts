export { escpos_job } from './escpos';
export { escape_html, html_receipt } from './html';
export { cash_closing_receipt, sale_receipt, test_receipt } from './layouts';
export type { ReceiptGym, ReceiptLine, ReceiptSize } from './lines';
export {
  is_receipt_printer,
  list_receipt_printers,
  open_cash_drawer,
  print_after_sale,
  print_receipt,
  printer_problem_text,
  PRINTER_PROBLEMS,
  sort_receipt_printers,
  type PrinterProblem,
  type ReceiptPrinter,
} from './printer';
export { raster_layout, raster_lines, raster_width, to_bits, wrap_text, type Measure, type RasterBits } from './raster';
export { DEFAULT_RECEIPT_SETTINGS, receipt_settings, set_receipt_settings, use_receipt_settings, type ReceiptMode, type ReceiptSettings } from './settings';
