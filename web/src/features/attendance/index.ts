export { default as AttendancePage, type AttendanceSlots } from './components/attendance-page';
export { HourBars } from './components/hour-bars';
export { hour_bars, FIRST_HOUR, LAST_HOUR, type HourBar } from './hours';
export { attendance_query, merged_entries, type AttendanceDay, type DayCheckin, type DeviceAlert } from './api';
