/**
 * The shell's background work that the first screen does not draw: the
 * offline sync loop and the door flows of the window "main" (terminal relay,
 * C3 panel watch, gate-box listener, problem monitor). One chunk, loaded by
 * the boot in the shell alongside the first route; each flow is here whole,
 * so that a swipe, once its listener runs, never waits for more code.
 */
export { start_box_listener, start_c3_watch, start_fingerprint_relay, start_problem_monitor } from './door-sources';
export { start_offline_sync } from '@/lib/offline/sync';
