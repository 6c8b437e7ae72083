export { CheckinResultCard } from './checkin-result-card';
