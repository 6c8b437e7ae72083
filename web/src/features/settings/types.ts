export type SelfCheckinMode = 'disabled' | 'geofence' | 'button';

/** How members may check in at the gym, as the gym server keeps it. */
export type AttendanceSettings = {
  self_checkin_mode: SelfCheckinMode;
  /** The gym's profile has coordinates: the location mode can work. */
  has_location: boolean;
  geofence_radius_m: number;
  /** The four means accepted at the desk; an absent one counts as accepted. */
  allow_member_qr?: boolean;
  allow_card?: boolean;
  allow_checkin_code?: boolean;
  allow_face_checkin?: boolean;
  share_fingerprints?: boolean;
  device_removal_days?: number;
};

/** What the page changes; `has_location` is the profile's, never sent. */
export type SettingsPatch = Partial<Omit<AttendanceSettings, 'has_location'>>;

export type DeskMean = 'allow_member_qr' | 'allow_card' | 'allow_checkin_code' | 'allow_face_checkin';
