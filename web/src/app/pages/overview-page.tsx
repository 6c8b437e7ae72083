import { lazy_part } from '@/components/ui/lazy-boundary';
import { OverviewPage } from '@/features/overview';

// The chart (with the charts' library) and the single-session sale's button
// are not part of the page's first screen: they are asked for as soon as the
// page's code is in, and each draws when its code comes.
const attendance = import('@/features/attendance');
const drop_ins = import('@/features/drop_ins');
const HourBars = lazy_part(() => attendance.then((m) => ({ default: m.HourBars })));
const NewDropInButton = lazy_part(() => drop_ins.then((m) => ({ default: m.NewDropInButton })));

/** The gym's dashboard, with the chart of today's visits and the single-session sale. */
export default function OverviewRoute() {
  return <OverviewPage dropInButton={<NewDropInButton />} HourBars={HourBars} />;
}
