export type DeviceDirection = 'in' | 'out';

/** A fingerprint terminal registered on the gym server. */
export type Device = {
  id: string;
  name: string;
  model: string | null;
  serial_number: string;
  firmware: string | null;
  last_ip: string | null;
  is_online: boolean;
  last_seen_at: string | null;
  section_id: string | null;
  section_name: string | null;
  /** Absent counts as "in". */
  direction?: DeviceDirection | null;
  user_count: number;
  linked_users_count: number;
  face_count: number;
  fingerprint_count: number | null;
  fingerprint_capacity: number | null;
  /** The fingerprint algorithm version the terminal reports. */
  fp_version: string | number | null;
  open_commands_count: number;
};

export type DeviceCommandType = 'info' | 'add_user' | 'delete_user' | 'enroll_fingerprint' | 'query_users' | 'copy_fingerprint';
export type DeviceCommandStatus = 'pending' | 'sent' | 'succeeded' | 'failed';

export type DeviceCommand = {
  id: string | number;
  type: DeviceCommandType;
  pin: string | number | null;
  status: DeviceCommandStatus;
  return_code: number | null;
  created_at: string | null;
  created_by: { name: string } | null;
};

/** A person stored on a terminal, with the member it is linked to. */
export type DeviceUser = {
  id: string | number;
  pin: string | number;
  name: string | null;
  fingerprints: number;
  has_face: boolean;
  member: { id: string; full_name: string } | null;
};

export type PageMeta = { current_page: number; last_page: number; per_page: number; total: number };
export type DeviceUsersPage = { data: DeviceUser[]; meta: PageMeta };

export type DeviceList = { devices: Device[]; server: { host: string | null; port: number | string | null } };
export type DeviceShow = { device: Device; commands: DeviceCommand[] };

export type MemberDeviceEntry = {
  id: string;
  name: string;
  is_online: boolean;
  on_device: boolean;
  fingerprints: number;
  has_face: boolean;
  /** Newest first. */
  commands: DeviceCommand[];
};

/** A member's place on the gym's terminals. */
export type MemberDeviceStatus = { pin: string | number | null; devices: MemberDeviceEntry[] };

export type AttendanceSettings = {
  share_fingerprints: boolean;
  /** 0 never removes. */
  device_removal_days: number;
  allow_member_qr?: boolean;
  allow_card?: boolean;
  allow_checkin_code?: boolean;
};

/** A row of the desk's member search. */
export type SearchMember = {
  id: string;
  full_name: string;
  photo: string | null;
  member_number: number | string | null;
  badge_number: string | null;
  device_pin: string | number | null;
};
export type SearchPage = { data: SearchMember[]; meta: PageMeta };

export type LinkedFilter = '' | 'yes' | 'no';
