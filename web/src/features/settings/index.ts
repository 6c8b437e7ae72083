export type { AttendanceSettings, SelfCheckinMode } from './types';
export { attendance_settings_query } from './api';
export { default as SettingsPage, type SettingsSlots } from './components/settings-page';
export { TurnstileCard } from './components/turnstile-card';
