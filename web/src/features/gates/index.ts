export {
  DEFAULT_PULSE_MS,
  drop_in_gate,
  exit_opening,
  gate_list,
  gates_for_source,
  open_drop_in_gates,
  open_gate,
  open_gates_for,
  use_gates,
  type Driver,
  type DriverKind,
  type Gate,
  type GateSource,
} from './gates';
export {
  allow_box_firewall,
  box_port,
  box_state,
  box_status_refresh,
  c3_state,
  listen_boxes,
  OPEN_TROUBLESHOOT_EVENT,
  RELAY_ADDRESSES_KEY,
  remember_relay_addresses,
  remembered_relay_addresses,
  panel_key,
  problem_state,
  relay_commands,
  relay_settings,
  start_box_listener,
  start_c3_watch,
  start_fingerprint_relay,
  start_problem_monitor,
  watch_c3_panels,
  DEFAULT_BOX_PORT,
  DEFAULT_RELAY_PORT,
  type BoxesStatus,
  type BoxLastSwipe,
  type BoxRecord,
  type C3LastCard,
  type C3PanelStatus,
  type RelaySettings,
  type RelayStatus,
  type RelayTerminal,
} from './door-events';
export { wall_clock_instant } from './gym-time';

// The settings card
export { GatesCard } from './components/gates-card';
export { GateForm } from './components/gate-form';
export { GateOpenButtons } from './components/gate-open-buttons';
export { driver_defaults, gate_form_valid, gate_summary, new_gate, pulse_ms, with_kind, type FingerprintDevice } from './gate-form';
