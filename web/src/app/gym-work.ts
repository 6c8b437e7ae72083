import { editor_loop } from '@/features/editor';
import i18n from '@/lib/i18n';
import { restore_live_screens } from '@/lib/desktop/windows';
import type { GymValue } from '@/lib/gym';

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

export const gym_work: GymWork[] = [run_editor_loop, reopen_live_screens];
