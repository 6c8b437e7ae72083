export { default as StockPage, STOCK_TABS, stock_tab, type StockTab } from './components/stock-page';
export { ProductPicker } from './components/product-picker';
export { purchases_query, suppliers_query, type DeliveriesPage, type Delivery, type Supplier } from './api';
