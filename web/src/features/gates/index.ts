// The settings card
export { GatesCard } from './components/gates-card';
export { GateForm } from './components/gate-form';
export { GateOpenButtons } from './components/gate-open-buttons';
export { driver_defaults, gate_form_valid, gate_summary, new_gate, pulse_ms, with_kind, type FingerprintDevice } from './gate-form';
