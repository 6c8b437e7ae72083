export type { AttendanceSettings, SelfCheckinMode } from './types';
export { attendance_settings_query } from './api';
