import { decide_checkin, read_checkin_list } from '@/features/checkin';
import { arrival_for_badge, arrival_for_fingerprint, arrival_for_result } from '@/features/live_screen';
import { create_door_flow, type ArrivalInput } from '@/flows/door';
import { is_desktop } from '@/lib/desktop/shell';
import { wire_door } from '@/lib/door';
import { open_gates_for } from '@/lib/gates';

/** Tells the live screens of a swipe, in the form each kind of source has. */
function publish_arrival(gymId: string, arrival: ArrivalInput): Promise<unknown> {
  switch (arrival.kind) {
    case 'desk':
      return arrival_for_result(gymId, arrival.result, arrival.method, null);
    case 'gate':
      return arrival_for_badge(gymId, arrival.card, arrival.at, arrival.result, null, arrival.gateId);
    case 'fingerprint':
      return arrival_for_fingerprint(gymId, arrival.pin, arrival.at, arrival.result, arrival.serial);
  }
}

/** This page's one door flow: check-in's decision, the gates' opening, the live screens' arrivals. */
export const door_flow = create_door_flow({
  decide: (gymId, request, known) => decide_checkin(gymId, request, known),
  open_gates: (gymId, source) => open_gates_for(gymId, source),
  publish_arrival,
  read_list: (gymId) => read_checkin_list(gymId),
  opens_doors: is_desktop,
});

wire_door(door_flow);
