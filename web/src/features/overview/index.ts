export { default as OverviewPage } from './components/overview-page';
export { first_name, type DashboardStatistics, type RevenueMonth } from './api';
