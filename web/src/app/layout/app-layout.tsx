import { Outlet, useLocation } from 'react-router';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { EditorBar } from '@/features/editor/components/editor-bar';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { Header } from './header';
import { Sidebar } from './sidebar';

// The desk card reader and the offline bars carry the check-in path and the
// offline sync: their code loads as soon as the layout is drawn, beside the
// page's own, not before the layout. Each holds its whole path, so that a
// swipe, once the reader listens, never waits for more code.
const DeskCardReader = lazy_part(() => import('@/features/checkin/components/desk-card-reader').then((m) => ({ default: m.DeskCardReader })));
const OfflineBars = lazy_part(() => import('@/features/offline/components/offline-bars').then((m) => ({ default: m.OfflineBars })));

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
      {can('record_attendance') && (
        <LazyBoundary fallback={null}>
          <DeskCardReader key={gymId} gymId={gymId} />
        </LazyBoundary>
      )}
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <LazyBoundary fallback={null}>
          <OfflineBars />
        </LazyBoundary>
        <EditorBar />
        {/* Wide margins only where the page has room for them: beside the
            sidebar, a window under 1024 px keeps its width for the tables. */}
        <main className={class_join('min-h-0 flex-1 overflow-y-auto', full_height ? 'px-4 py-4 lg:px-6' : 'px-4 py-6 lg:px-8')}>
          <Outlet />
        </main>
      </div>
    </div>
  );
}
