export {
  enable_autostart,
  host_error_text,
  host_state_store,
  send_tray_labels,
  start_gym_pc_server,
  start_host,
  stop_host,
  wait_for_local_server,
  type HostPhase,
  type HostStatus,
} from './host';
export { fetch_move_state, finish_move, move_error_text, move_in, move_progress } from './move';
export { accepts_server, confirm_switch, health_probe, probe_server, save_server, switch_server } from './server';
export { show_server_starting } from './starting-screen';
export { gym_pc_settings, save_tunnel, TUNNEL_SECRET } from './settings';
