import { GateOpenButtons } from '@/features/gates';
import { useGym } from '@/lib/gym';
// A page loads with its route, so it is taken from its own module, not the
// feature's index (which the first screen's code imports).
import ScannerPage from '@/features/scanner/components/scanner-page';

/** The desk's check-in page with the buttons that open the gates by hand. */
export default function DeskScannerPage() {
  const { gymId } = useGym();
  return <ScannerPage gateButtons={<GateOpenButtons gymId={gymId} />} />;
}
