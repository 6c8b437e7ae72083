export { MethodChips, PaidNowField } from './payment-fields';
