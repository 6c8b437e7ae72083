export { default as OrdersPage } from './components/orders-page';
export { default as ShopReportPage } from './components/shop-report-page';
export {
  ORDER_TABS,
  orders_query,
  pending_count_query,
  report_query,
  type OrderTab,
  type OrdersFilter,
  type OrdersPage as OrdersList,
  type RefundAnswer,
  type ShopReport,
} from './api';
export { left_to_return, refund_value } from './refund';
