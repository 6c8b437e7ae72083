import { GatesCard } from '@/features/gates';
// A page loads with its route, so it is taken from its own module, not the
// feature's index (which the first screen's code imports).
import DevicesPage from '@/features/devices/components/devices-page';

/** The devices page with this PC's gates card. */
export default function DevicesWithGatesPage() {
  return <DevicesPage gatesCard={(devices) => <GatesCard devices={devices} />} />;
}
