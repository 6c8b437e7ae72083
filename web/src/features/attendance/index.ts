export { default as AttendancePage } from './components/attendance-page';
export { HourBars } from './components/hour-bars';
export { hour_bars, FIRST_HOUR, LAST_HOUR, type HourBar } from './hours';
export { attendance_query, attendance_today_query, merged_entries, type AttendanceDay, type DayCheckin, type DeviceAlert } from './api';
