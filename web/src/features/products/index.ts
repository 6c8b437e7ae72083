export { ProductDialog, type ProductDialogProps } from './components/product-dialog';
export { AdjustStockDialog, type AdjustStockDialogProps } from './components/adjust-stock-dialog';
