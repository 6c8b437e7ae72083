import { useSyncExternalStore } from 'react';
import { EditorCard } from '@/features/editor';
import { drop_in_gate, gate_list, use_gates } from '@/lib/gates';
import { SettingsPage, TurnstileCard } from '@/features/settings';

/** The turnstile switch, following this PC's gate list and its flag. */
export function DeskTurnstileCard({ gymId }: { gymId: string }) {
  const gates = use_gates(gymId);
  const flag = useSyncExternalStore(gate_list.subscribe, () => drop_in_gate.get(gymId));
  return <TurnstileCard gymId={gymId} deskGate={gates.some((gate) => gate.desk === true)} flag={flag} onFlag={(on) => drop_in_gate.set(gymId, on)} />;
}

/** The gym's settings with the turnstile and editor-device cards. */
export default function SettingsRoute() {
  return <SettingsPage turnstile={(gymId) => <DeskTurnstileCard gymId={gymId} />} editor={<EditorCard />} />;
}
