/** A gym's editor status, as every editor endpoint answers it. */
export type EditorStatus = {
  configured: boolean;
  this_device: boolean;
  device_name: string | null;
  online: boolean;
  released: boolean;
  seen_at: string | null;
  claimed_at: string | null;
  user: { name: string } | null;
  pending: number;
  others_can_edit: boolean;
  others_can_add: boolean;
};

/** What the open gym's editor status allows on this device. */
export type EditorRights = {
  configured: boolean;
  thisDevice: boolean;
  canEdit: boolean;
  canAdd: boolean;
  deviceName: string | null;
};
