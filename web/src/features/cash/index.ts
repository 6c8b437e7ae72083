export { cash_query, cash_sessions_query, type CashSessionsPage } from './api';
