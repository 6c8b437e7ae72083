import type { ComponentType, LazyExoticComponent } from 'react';
import { Outlet, type RouteObject } from 'react-router';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { PageLoader } from '@/components/ui/status';
import { AuthProvider } from '@/lib/auth/auth-provider';
import type { Ability } from '@/lib/auth/types';
import { AbilityGuard, RequireGuest, RequireUser } from './guards';
import { HomeRedirect } from './home-redirect';
import { TroubleshootListener } from './troubleshoot-listener';

type Page = LazyExoticComponent<ComponentType>;

// The gym context and the two layouts load with the first page under them:
// the sign-in page carries none of their code (sidebar, menus, card reader).
const GymProvider = lazy_part(() => import('./gym-provider').then((m) => ({ default: m.GymProvider })));
const AppLayout = lazy_part(() => import('./layout/app-layout').then((m) => ({ default: m.AppLayout })));
const AdminLayout = lazy_part(() => import('./admin-layout').then((m) => ({ default: m.AdminLayout })));

const LoginPage = lazy_part(() => import('./pages/login-page'));
const RegisterPage = lazy_part(() => import('@/features/auth/components/register-page'));
const GymsPage = lazy_part(() => import('@/features/auth/components/gyms-page'));
const NoGymPage = lazy_part(() => import('@/features/auth/components/no-gym-page'));
const PlansPage = lazy_part(() => import('@/features/plans/components/plans-page'));
const GroupsPage = lazy_part(() => import('@/features/plans/components/groups-page'));
const MembersPage = lazy_part(() => import('@/features/members/components/members-page'));
const MemberBinPage = lazy_part(() => import('@/features/members/components/member-bin-page'));
const MemberPage = lazy_part(() => import('./pages/member-page'));
const RequestsPage = lazy_part(() => import('@/features/requests/components/requests-page'));
const DropInsPage = lazy_part(() => import('@/features/drop_ins/components/drop-ins-page'));
const SettingsPage = lazy_part(() => import('./pages/settings-page'));
const DevicesPage = lazy_part(() => import('./pages/devices-page'));
const DeviceDetailPage = lazy_part(() => import('@/features/devices/components/device-detail-page'));
const LiveScreenPage = lazy_part(() => import('./pages/live-screen-page'));
const LiveScreenWindow = lazy_part(() => import('@/features/live_screen/components/live-screen-window'));
const EntranceKioskPage = lazy_part(() => import('./pages/entrance-kiosk-page'));
const ScannerPage = lazy_part(() => import('./pages/scanner-page'));
const MemberCardPage = lazy_part(() => import('@/features/scanner/components/member-card-page'));
const SellPage = lazy_part(() => import('./pages/sell-page'));
const CashPage = lazy_part(() => import('@/features/cash/components/cash-page'));
const ProductsPage = lazy_part(() => import('@/features/products/components/products-page'));
const StockPage = lazy_part(() => import('@/features/stock/components/stock-page'));
const OrdersPage = lazy_part(() => import('@/features/orders/components/orders-page'));
const ShopReportPage = lazy_part(() => import('@/features/orders/components/shop-report-page'));
const FinancesPage = lazy_part(() => import('@/features/finances/components/finances-page'));
const PaymentsPage = lazy_part(() => import('@/features/finances/components/payments-page'));
const OverviewPage = lazy_part(() => import('./pages/overview-page'));
const AttendancePage = lazy_part(() => import('./pages/attendance-page'));
const GymProfilePage = lazy_part(() => import('@/features/gym_profile/components/gym-profile-page'));
const PostsPage = lazy_part(() => import('@/features/posts/components/posts-page'));
const StaffPage = lazy_part(() => import('@/features/staff/components/staff-page'));
const AdminGymsPage = lazy_part(() => import('@/features/admin/components/admin-gyms-page'));
const AdminUsersPage = lazy_part(() => import('@/features/admin/components/admin-users-page'));
const TroubleshootPage = lazy_part(() => import('@/features/troubleshoot/components/troubleshoot-page'));

/**
 * A lazily loaded page (or layout), with the page loader while its code
 * arrives and the error state, as the page's heading, when it does not.
 */
function page(Component: Page) {
  return (
    <LazyBoundary fallback={<PageLoader />} heading="h1">
      <Component />
    </LazyBoundary>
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
            element: page(GymProvider),
            children: [...gym_windows, { element: page(AppLayout), children: gym_pages }],
          },
          {
            path: '/admin',
            element: page(AdminLayout),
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
