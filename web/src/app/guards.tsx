import { LayoutGrid, ShieldOff } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, Navigate, Outlet, useLocation } from 'react-router';
import { Button } from '@/components/ui/button';
import { SignOutButton } from '@/components/ui/sign-out-button';
import { EmptyState, PageLoader } from '@/components/ui/status';
import { UserText } from '@/components/ui/user-text';
import type { Ability } from '@/lib/auth/types';
import { useAuth } from '@/lib/auth/auth-provider';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';

/**
 * The user could not be loaded: no answer from the server and no copy on
 * this PC. The sign-in page stays reachable (it is where the server is chosen).
 */
function AuthFailure() {
  const { t } = useTranslation();
  const { error, retry } = useAuth();
  return (
    <main className="min-h-screen bg-bg">
      <EmptyState
        className="min-h-screen"
        heading="h1"
        title={t('common.error')}
        description={<UserText>{error_text(error)}</UserText>}
        action={
          <div className="flex gap-2">
            <Button onClick={retry}>{t('common.retry')}</Button>
            <Link to="/login" className="inline-flex h-10 items-center rounded-lg border border-line px-4 text-sm font-semibold hover:bg-subtle">
              {t('auth.login')}
            </Link>
          </div>
        }
      />
    </main>
  );
}

/**
 * Sign-in pages. A signed-in user goes on to the page the sign-in guard kept,
 * else to "/". They stay usable when the user could not be loaded, so that
 * the server can be changed there.
 */
export function RequireGuest() {
  const { user, isLoading } = useAuth();
  const state = useLocation().state as { from?: string } | null;
  if (isLoading) return <PageLoader />;
  if (user) return <Navigate to={state?.from || '/'} replace />;
  return <Outlet />;
}

export function RequireUser() {
  const { user, isLoading, error } = useAuth();
  const location = useLocation();
  if (isLoading) return <PageLoader />;
  if (error) return <AuthFailure />;
  if (!user) return <Navigate to="/login" replace state={{ from: `${location.pathname}${location.search}` }} />;
  return <Outlet />;
}

/**
 * The page the user's role does not open. It is the page's heading and
 * offers the way back to the user's gyms and a sign-out.
 */
export function NoAccess() {
  const { t } = useTranslation();
  return (
    <EmptyState
      heading="h1"
      icon={ShieldOff}
      title={t('common.noAccessTitle')}
      description={t('common.noAccessBody')}
      action={
        <div className="flex flex-wrap justify-center gap-2">
          <Link to="/gyms" className="inline-flex h-8 items-center gap-1.5 rounded-lg bg-primary px-3 text-sm font-semibold text-on-primary hover:bg-primary-strong">
            <LayoutGrid className="size-4" aria-hidden />
            {t('nav.switchGym')}
          </Link>
          <SignOutButton />
        </div>
      }
    />
  );
}

/** The page when the user's role in the gym has the ability, else the no-access state. */
export function AbilityGuard({ ability, children }: { ability: Ability; children: ReactNode }) {
  const { can } = useGym();
  return can(ability) ? <>{children}</> : <NoAccess />;
}
