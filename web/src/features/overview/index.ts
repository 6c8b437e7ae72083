export { default as OverviewPage, type OverviewSlots } from './components/overview-page';
export { first_name, type DashboardStatistics, type RevenueMonth } from './api';
