import { OfflineBars } from '@/components/offline';
import { CameraScanner } from '@/features/scanner';
import { useGym } from '@/lib/gym';
// A page loads with its route, so it is taken from its own module, not the
// feature's index (which the first screen's code imports).
import { EntranceKioskPage } from '@/features/live_screen/components/entrance-kiosk-page';

/** The entrance's screen with the pass camera and the offline bars. */
export default function EntranceKiosk() {
  const { gymId } = useGym();
  return <EntranceKioskPage camera={(props) => <CameraScanner {...props} />} offlineBars={<OfflineBars gymId={gymId} kiosk />} />;
}
