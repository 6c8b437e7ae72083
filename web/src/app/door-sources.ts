import { decide_for_pin, keep_terminal_visit } from '@/features/checkin';
import { gym_pc_settings, host_state_store } from '@/lib/gym-server';
import { create_box_source, create_c3_source, create_fingerprint_source, create_problem_monitor } from '@/flows/door';
import type { CheckinList } from '@/lib/checkin';
import { refresh_roster } from '@/lib/offline/roster';
import { is_local_server } from '@/lib/server-origin';
import { door_flow } from './door';

/**
 * The swipe sources of the window "main" and the problem monitor, each fed
 * into this page's door flow. The boot starts them.
 */

const c3 = create_c3_source({ flow: door_flow });
const boxes = create_box_source({ flow: door_flow });
const fingerprints = create_fingerprint_source({
  flow: door_flow,
  refresh_list: async (gymId) => ((await refresh_roster(gymId)) as unknown as CheckinList | null) ?? null,
  decide_for_pin: (...args) => decide_for_pin(...args),
  keep_visit: (...args) => keep_terminal_visit(...args),
});
const monitor = create_problem_monitor({
  server_failed: () => (is_local_server || gym_pc_settings.get().on) && host_state_store.get().status.phase === 'error',
});

export const start_c3_watch = () => c3.start();
export const start_box_listener = () => boxes.start();
export const start_fingerprint_relay = () => fingerprints.start();
export const start_problem_monitor = () => monitor.start();
