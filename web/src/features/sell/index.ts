export { default as SellPage } from './components/sell-page';
export { cart_totals, clear_cart, get_cart, use_cart, type Cart, type CartLine, type CartMember, type CartTotals } from './cart';
export { quick_amounts, sale_request, settle, type SaleRequest } from './payment';
export { type SellSlots } from './components/sell-page';
