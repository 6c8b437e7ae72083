/**
 * The gym-PC server role the boot starts in the shell (tray labels, host
 * status, start when wanted) and the waiting screen for this PC's own
 * server: a chunk of its own, asked for when the shell's boot starts, so
 * that a page on another server does not carry it in its first screen.
 */
export { start_gym_pc_server, wait_for_local_server } from '@/lib/gym-server/host';
export { show_server_starting } from '@/lib/gym-server/starting-screen';
