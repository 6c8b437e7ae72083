import { createElement } from 'react';
import { UserText } from '@/components/ui/user-text';
import { error_text } from '../errors';
import i18n from '../i18n';
import { load_toast } from '../toast';
import { update_state } from '../update-state';
import { is_desktop, shell_invoke } from './shell';

/** Start with the computer (at sign-in), through the shell's autostart plug-in. */
export const autostart = {
  isEnabled: () => shell_invoke<boolean>('plugin:autostart|is_enabled'),
  set: (on: boolean) => shell_invoke<null>(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable'),
};

export type UpdateInfo = { rid: number | string; currentVersion: string; version: string; date?: string | null; body?: string | null };

/** The newest signed package, or null when this program is the newest. */
export function find_update(): Promise<UpdateInfo | null> {
  return shell_invoke<UpdateInfo | null>('plugin:updater|check');
}

/**
 * Downloads and installs the newest signed package and restarts the program.
 * Resolves to false when there is none; failures reach the caller.
 */
export async function install_update(): Promise<boolean> {
  if (!is_desktop) return false;
  const update = await find_update();
  if (!update) return false;
  update_state.set({ installing: true });
  try {
    await shell_invoke('plugin:updater|download_and_install', { rid: update.rid });
    await shell_invoke('plugin:process|restart');
    return true;
  } finally {
    update_state.set({ installing: false });
  }
}

export function report_update_failure(error: unknown): void {
  void load_toast().then(
    (toast) => toast.error(i18n.t('desktop.updateFailed'), { description: createElement(UserText, null, error_text(error)) }),
    () => undefined,
  );
}

/** Offers a newer version in a toast that stays until dismissed; a failed check says nothing. */
export async function check_for_update(): Promise<void> {
  if (!is_desktop) return;
  let update: UpdateInfo | null;
  try {
    update = await find_update();
  } catch {
    return;
  }
  if (!update) return;
  const toast = await load_toast();
  toast(i18n.t('desktop.updateAvailable', { version: update.version }), {
    duration: Infinity,
    action: {
      label: i18n.t('desktop.installUpdate'),
      onClick: () => {
        install_update().catch(report_update_failure);
      },
    },
  });
}
