import { editor_loop } from '@/features/editor';
export { backup_scheduler } from '@/features/backup';
import i18n from '@/lib/i18n';
import { restore_live_screens } from '@/lib/desktop/windows';
import type { GymValue } from '@/lib/gym';
import { desk_copy_refresher } from '@/lib/offline/desk-copy';
import { roster_refresher } from '@/lib/offline/roster';

/**
 * Work that runs while a gym is open in this window (never in a live-screen
 * window). Each entry starts its work for the gym and returns how to stop
 * it; the gym context stops everything when the user leaves the gym.
 */
export type GymWork = (gym: GymValue) => (() => void) | void;

export const live_screen_title = (n: number) => `Tarvo · ${i18n.t('live.screenName', { n })}`;

const reopen_live_screens: GymWork = (gym) => {
  if (gym.can('record_attendance')) void restore_live_screens(gym.gymId, live_screen_title).catch(() => undefined);
};

/** The editor device's heartbeat, or elsewhere the editor status poll. */
const run_editor_loop: GymWork = (gym) => editor_loop(gym.gymId, true);

/** Staff who take check-ins and look after members keep the gym's offline copies fresh on this PC. */
const keeps_offline_copies = (gym: GymValue) => gym.can('manage_members') && gym.can('record_attendance');

const refresh_checkin_list: GymWork = (gym) => roster_refresher(gym.gymId, keeps_offline_copies(gym));

const refresh_desk_copy: GymWork = (gym) => desk_copy_refresher(gym.gymId, keeps_offline_copies(gym));

export const gym_work: GymWork[] = [run_editor_loop, reopen_live_screens, refresh_checkin_list, refresh_desk_copy];
