export { requests_query, type RequestStatus, type RequestsPage, type SubscriptionRequest } from './api';
