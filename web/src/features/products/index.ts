export {
  ADJUST_REASONS,
  CATEGORIES,
  EXPIRY_WINDOW_DAYS,
  HISTORY_REASONS,
  best_match,
  days_until,
  exact_code_match,
  is_expiring,
  is_tracked,
  movements_query,
  products_query,
  text_filter,
  type MovementsFilter,
  type MovementsPage,
} from './catalog';
export {
  CategoryChips,
  ProductBadges,
  ProductImage,
  SegmentedTabs,
  category_icon,
  product_badges,
  type ProductBadge,
  type SegmentedItem,
} from './components/shared-b';
export { ProductDialog, type ProductDialogProps } from './components/product-dialog';
export { AdjustStockDialog, type AdjustStockDialogProps } from './components/adjust-stock-dialog';
export { MovementsTable } from './components/movements-table';
