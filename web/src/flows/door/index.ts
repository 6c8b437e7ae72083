export { create_door_flow, type ArrivalInput, type DoorFlow, type DoorFlowDeps, type KnownList } from './flow';
export { create_c3_source, type C3Event, type C3EventsPayload } from './c3-source';
export { create_box_source, type BoxSwipe } from './box-source';
export { create_fingerprint_source, type FingerprintScans } from './fingerprint-source';
export { create_problem_monitor } from './problem-monitor';
export { create_repeats, REPEAT_RULES, type Repeats, type SwipeSource } from './repeats';
export { make_chain, type Chain } from './chain';
