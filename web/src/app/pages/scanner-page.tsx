import { GateOpenButtons } from '@/features/gates';
import { ScannerPage } from '@/features/scanner';
import { useGym } from '@/lib/gym';

/** The desk's check-in page with the buttons that open the gates by hand. */
export default function DeskScannerPage() {
  const { gymId } = useGym();
  return <ScannerPage gateButtons={<GateOpenButtons gymId={gymId} />} />;
}
