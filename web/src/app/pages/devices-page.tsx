import { DevicesPage } from '@/features/devices';
import { GatesCard } from '@/features/gates';

/** The devices page with this PC's gates card. */
export default function DevicesWithGatesPage() {
  return <DevicesPage gatesCard={(devices) => <GatesCard devices={devices} />} />;
}
