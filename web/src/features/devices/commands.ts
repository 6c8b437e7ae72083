import type { BadgeTone } from '@/components/ui';
import i18n from '@/lib/i18n';
import type { DeviceCommand, DeviceCommandStatus } from '@/lib/devices';

/** The terminal's answer when nobody placed a finger before it gave up. */
const NO_FINGER_IN_TIME = -1003;

/** Why a failed command failed, in words; nothing for a command that did not fail. */
export function device_command_error(command: Pick<DeviceCommand, 'status' | 'return_code'>): string | null {
  if (command.status !== 'failed') return null;
  if (command.return_code === null || command.return_code === undefined) return i18n.t('devices.errors.noAnswer');
  if (Number(command.return_code) === NO_FINGER_IN_TIME) return i18n.t('devices.errors.timeout');
  return i18n.t('devices.errors.generic', { code: command.return_code });
}

const TONES: Record<DeviceCommandStatus, BadgeTone> = { pending: 'neutral', sent: 'info', succeeded: 'success', failed: 'danger' };

/** The badge colour of a command's state. */
export function device_command_tone(status: DeviceCommandStatus): BadgeTone {
  return TONES[status] ?? 'neutral';
}

/** "Add the person · #12": the command's kind, with the device ID it is about. */
export function device_command_label(command: Pick<DeviceCommand, 'type' | 'pin'>): string {
  const label = i18n.t(`devices.commands.${command.type}`);
  return command.pin !== null && command.pin !== undefined && command.pin !== '' ? `${label} · #${command.pin}` : label;
}

export const is_open_command = (command: Pick<DeviceCommand, 'status'>) => command.status === 'pending' || command.status === 'sent';
