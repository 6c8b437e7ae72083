export { MoneyChart } from './components/money-chart';
