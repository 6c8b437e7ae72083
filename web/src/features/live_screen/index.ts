export { arrival_for_badge, arrival_for_fingerprint, arrival_for_result, publish_arrival, reset_arrivals, use_arrivals } from './arrivals';
export { merge_live } from './merge';
export { gates_serving, shows_on_screen, type DoorFilter } from './door-filter';
export type { Arrival, LiveEvent, LiveList, LiveMember } from './types';
