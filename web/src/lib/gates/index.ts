export {
  DEFAULT_PULSE_MS,
  DROP_IN_KEY,
  GATES_EVENT,
  GATES_KEY,
  drop_in_gate,
  exit_opening,
  gate_list,
  gates_for_source,
  open_drop_in_gates,
  open_gate,
  open_gates_for,
  open_or_report,
  report_open_failure,
  use_gates,
  type Driver,
  type DriverKind,
  type Gate,
  type GateSource,
} from './gates';
export { wall_clock_instant } from './gym-time';
export * from './door-state';
export * from './door-settings';
export * from './door-commands';
