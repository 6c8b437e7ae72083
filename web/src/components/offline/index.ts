export { OfflineBars } from './offline-bars';
export { OfflineReportDialog } from './offline-report-dialog';
