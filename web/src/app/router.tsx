import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { Outlet, type RouteObject } from 'react-router';
import { PageLoader } from '@/components/ui';
import { AuthProvider } from '@/lib/auth/auth-provider';
import type { Ability } from '@/lib/auth/types';
import { AdminLayout } from './admin-layout';
import { AbilityGuard, RequireGuest, RequireUser } from './guards';
import { GymProvider } from './gym-provider';
import { HomeRedirect } from './home-redirect';
import { AppLayout } from './layout/app-layout';
import { TroubleshootListener } from './troubleshoot-listener';

type Page = LazyExoticComponent<ComponentType>;

const LoginPage = lazy(() => import('@/features/auth/components/login-page'));
const RegisterPage = lazy(() => import('@/features/auth/components/register-page'));
const GymsPage = lazy(() => import('@/features/auth/components/gyms-page'));
const NoGymPage = lazy(() => import('@/features/auth/components/no-gym-page'));
const PlansPage = lazy(() => import('@/features/plans/components/plans-page'));
const GroupsPage = lazy(() => import('@/features/plans/components/groups-page'));
const MembersPage = lazy(() => import('@/features/members/components/members-page'));
const MemberBinPage = lazy(() => import('@/features/members/components/member-bin-page'));
const MemberPage = lazy(() => import('@/features/members/components/member-page'));
const RequestsPage = lazy(() => import('@/features/requests/components/requests-page'));
const DropInsPage = lazy(() => import('@/features/drop_ins/components/drop-ins-page'));
const SettingsPage = lazy(() => import('@/features/settings/components/settings-page'));
const DevicesPage = lazy(() => import('@/features/devices/components/devices-page'));
const DeviceDetailPage = lazy(() => import('@/features/devices/components/device-detail-page'));
const LiveScreenPage = lazy(() => import('@/features/live_screen/components/live-screen-page'));
const LiveScreenWindow = lazy(() => import('@/features/live_screen/components/live-screen-window'));
const EntranceKioskPage = lazy(() => import('@/features/live_screen/components/entrance-kiosk-page'));
const ScannerPage = lazy(() => import('@/features/scanner/components/scanner-page'));
const MemberCardPage = lazy(() => import('@/features/scanner/components/member-card-page'));
const SellPage = lazy(() => import('@/features/sell/components/sell-page'));
const CashPage = lazy(() => import('@/features/cash/components/cash-page'));
const ProductsPage = lazy(() => import('@/features/products/components/products-page'));
const StockPage = lazy(() => import('@/features/stock/components/stock-page'));
const OrdersPage = lazy(() => import('@/features/orders/components/orders-page'));
const ShopReportPage = lazy(() => import('@/features/orders/components/shop-report-page'));
const FinancesPage = lazy(() => import('@/features/finances/components/finances-page'));
const PaymentsPage = lazy(() => import('@/features/finances/components/payments-page'));
const OverviewPage = lazy(() => import('@/features/overview/components/overview-page'));
const AttendancePage = lazy(() => import('@/features/attendance/components/attendance-page'));
const GymProfilePage = lazy(() => import('@/features/gym_profile/components/gym-profile-page'));
const PostsPage = lazy(() => import('@/features/posts/components/posts-page'));
const StaffPage = lazy(() => import('@/features/staff/components/staff-page'));
const AdminGymsPage = lazy(() => import('@/features/admin/components/admin-gyms-page'));
const AdminUsersPage = lazy(() => import('@/features/admin/components/admin-users-page'));
const TroubleshootPage = lazy(() => import('@/features/troubleshoot/components/troubleshoot-page'));

/** A lazily loaded page, with the page loader while its code arrives. */
function page(Component: Page) {
  return (
    <Suspense fallback={<PageLoader />}>
      <Component />
    </Suspense>
  );
}

/** A gym page that needs one ability of the user's role. */
export function guarded(ability: Ability, Component: Page) {
  return <AbilityGuard ability={ability}>{page(Component)}</AbilityGuard>;
}

function Root() {
  return (
    <AuthProvider>
      <TroubleshootListener />
      <Outlet />
    </AuthProvider>
  );
}

/**
 * The pages of one gym inside the layout; each is `guarded` by its ability.
 * The index shows the overview's heading until the overview page takes it.
 */
const gym_pages: RouteObject[] = [
  { index: true, element: guarded('view_dashboard', OverviewPage) },
  { path: 'plans', element: guarded('manage_plans', PlansPage) },
  { path: 'groups', element: guarded('manage_plans', GroupsPage) },
  { path: 'members', element: guarded('manage_members', MembersPage) },
  { path: 'members/bin', element: guarded('manage_members', MemberBinPage) },
  { path: 'members/:memberId', element: guarded('manage_members', MemberPage) },
  { path: 'members/:memberId/card', element: guarded('manage_members', MemberCardPage) },
  { path: 'scanner', element: guarded('record_attendance', ScannerPage) },
  { path: 'requests', element: guarded('approve_requests', RequestsPage) },
  { path: 'drop-ins', element: guarded('sell_sessions', DropInsPage) },
  { path: 'settings', element: guarded('manage_gym', SettingsPage) },
  { path: 'devices', element: guarded('manage_gym', DevicesPage) },
  { path: 'devices/:deviceId', element: guarded('manage_gym', DeviceDetailPage) },
  { path: 'live', element: guarded('record_attendance', LiveScreenPage) },
  { path: 'shop/sell', element: guarded('sell_products', SellPage) },
  { path: 'shop/cash', element: guarded('sell_products', CashPage) },
  { path: 'products', element: guarded('manage_shop', ProductsPage) },
  { path: 'shop/stock', element: guarded('manage_shop', StockPage) },
  { path: 'shop/orders', element: guarded('sell_products', OrdersPage) },
  { path: 'shop/report', element: guarded('view_reports', ShopReportPage) },
  { path: 'finances', element: guarded('view_reports', FinancesPage) },
  { path: 'payments', element: guarded('view_payments', PaymentsPage) },
  { path: 'attendance', element: guarded('record_attendance', AttendancePage) },
  { path: 'profile', element: guarded('manage_gym', GymProfilePage) },
  { path: 'posts', element: guarded('manage_gym', PostsPage) },
  { path: 'staff', element: guarded('manage_staff', StaffPage) },
];

/** The gym's windows outside the layout (entrance display, live screens). */
const gym_windows: RouteObject[] = [
  { path: 'screen/:screen', element: guarded('record_attendance', LiveScreenWindow) },
  { path: 'entrance', element: guarded('record_attendance', EntranceKioskPage) },
];

export const routes: RouteObject[] = [
  {
    element: <Root />,
    children: [
      {
        element: <RequireGuest />,
        children: [
          { path: '/login', element: page(LoginPage) },
          { path: '/register', element: page(RegisterPage) },
        ],
      },
      {
        element: <RequireUser />,
        children: [
          { path: '/', element: <HomeRedirect /> },
          { path: '/gyms', element: page(GymsPage) },
          { path: '/no-gym', element: page(NoGymPage) },
          {
            path: '/g/:gymId',
            element: <GymProvider />,
            children: [...gym_windows, { element: <AppLayout />, children: gym_pages }],
          },
          {
            path: '/admin',
            element: <AdminLayout />,
            children: [
              { path: 'gyms', element: page(AdminGymsPage) },
              { path: 'users', element: page(AdminUsersPage) },
            ],
          },
        ],
      },
      { path: '/troubleshoot', element: page(TroubleshootPage) },
      { path: '*', element: <HomeRedirect /> },
    ],
  },
];
