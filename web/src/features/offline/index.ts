export { OfflineBars } from './components/offline-bars';
export { OfflineReportDialog } from './components/offline-report-dialog';
