import { EntranceKioskPage } from '@/features/live_screen';
import { OfflineBars } from '@/features/offline';
import { CameraScanner } from '@/features/scanner';
import { useGym } from '@/lib/gym';

/** The entrance's screen with the pass camera and the offline bars. */
export default function EntranceKiosk() {
  const { gymId } = useGym();
  return <EntranceKioskPage camera={(props) => <CameraScanner {...props} />} offlineBars={<OfflineBars gymId={gymId} kiosk />} />;
}
