export type { Device, DeviceCommand, DeviceUser, MemberDeviceStatus, AttendanceSettings } from '@/lib/devices';
export { attendance_settings_query, devices_query, member_device_query } from '@/lib/devices';
export { device_command_error, device_command_tone } from './commands';
export { DoorBadge, FingerprintUsage, OnlineBadge } from './components/device-badges';
export { DeviceUserLinkDialog } from './components/link-dialog';
export { MemberFingerprintCard } from './components/member-fingerprint-card';
