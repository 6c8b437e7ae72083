import { Outlet, useLocation } from 'react-router';
import { DeskCardReader } from '@/features/checkin';
import { EditorBar } from '@/features/editor';
import { OfflineBars } from '@/features/offline';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { Header } from './header';
import { Sidebar } from './sidebar';

const FULL_HEIGHT_PAGES = /^\/g\/[^/]+\/shop\/sell\/?$/;

/** Sidebar, header and the page of every gym screen except the entrance and live-screen windows. */
export function AppLayout() {
  const { pathname } = useLocation();
  const full_height = FULL_HEIGHT_PAGES.test(pathname);
  const { gymId, can } = useGym();
  return (
    <div className="flex h-screen overflow-hidden bg-bg" data-testid="app-layout">
      {can('record_attendance') && <DeskCardReader key={gymId} gymId={gymId} />}
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <OfflineBars />
        <EditorBar />
        <main className={class_join('min-h-0 flex-1 overflow-y-auto', full_height ? 'px-4 py-4 md:px-6' : 'px-4 py-6 md:px-8')}>
          <Outlet />
        </main>
      </div>
    </div>
  );
}
