import { Outlet, useLocation } from 'react-router';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { DeskCardReader } from '@/components/checkin/desk-card-reader';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { Header } from './header';
import { Sidebar } from './sidebar';

// The offline and editor bars load as soon as the layout is drawn, beside
// the page's own code. The desk card reader is part of the layout: it listens
// from the layout's first render, so that a card typed in while other code
// loads is read whole. The check-in it hands the card to is the door flow's,
// which the gym context loads once the first screen is drawn.
const EditorBar = lazy_part(() => import('@/features/editor').then((m) => ({ default: m.EditorBar })));
const OfflineBars = lazy_part(() => import('@/components/offline/offline-bars').then((m) => ({ default: m.OfflineBars })));

const FULL_HEIGHT_PAGES = /^\/g\/[^/]+\/shop\/sell\/?$/;

/** Sidebar, header and the page of every gym screen except the entrance and live-screen windows. */
export function AppLayout() {
  const { pathname } = useLocation();
  const full_height = FULL_HEIGHT_PAGES.test(pathname);
  const { gymId, can } = useGym();
  return (
    // Positioned, so that every absolutely placed box without a nearer frame
    // (a screen-reader text in a table column scrolled out of view) is held
    // and clipped here: the window itself never scrolls sideways.
    <div className="relative flex h-screen overflow-hidden bg-bg" data-testid="app-layout">
      {can('record_attendance') && <DeskCardReader key={gymId} gymId={gymId} />}
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <LazyBoundary fallback={null}>
          <OfflineBars />
        </LazyBoundary>
        <LazyBoundary fallback={null}>
          <EditorBar />
        </LazyBoundary>
        {/* Wide margins only where the page has room for them: beside the
            sidebar, a window under 1024 px keeps its width for the tables. */}
        <main className={class_join('min-h-0 flex-1 overflow-y-auto', full_height ? 'px-4 py-4 lg:px-6' : 'px-4 py-6 lg:px-8')}>
          <Outlet />
        </main>
      </div>
    </div>
  );
}
