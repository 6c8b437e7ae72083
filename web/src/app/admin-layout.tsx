import { ArrowLeft } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link, NavLink, Outlet } from 'react-router';
import { LanguageSwitch } from '@/components/ui/language-switch';
import { SignOutButton } from '@/components/ui/sign-out-button';
import { ThemeSwitch } from '@/components/ui/theme-switch';
import { useAuth } from '@/lib/auth/auth-provider';
import { class_join } from '@/lib/class-join';
import { NoAccess } from './guards';

/**
 * The platform administration; refused to anyone who is not a super admin.
 * Its header leads back home and signs out.
 */
export function AdminLayout() {
  const { t } = useTranslation();
  const { isSuperAdmin } = useAuth();
  if (!isSuperAdmin) {
    return (
      <main className="min-h-screen bg-bg">
        <NoAccess />
      </main>
    );
  }
  const tab = ({ isActive }: { isActive: boolean }) =>
    class_join('rounded-lg px-3 py-1.5 text-sm font-medium', isActive ? 'bg-primary/20 text-fg' : 'text-muted hover:bg-subtle');
  return (
    <div className="min-h-screen bg-bg">
      <header className="flex h-16 items-center justify-between gap-3 border-b border-line bg-surface px-4">
        <div className="flex items-center gap-3">
          <Link to="/" className="rounded-lg p-2 hover:bg-subtle" aria-label={t('troubleshoot.back')} title={t('troubleshoot.back')}>
            <ArrowLeft className="size-4 rtl:rotate-180" aria-hidden />
          </Link>
          <span className="font-semibold">{t('nav.platformAdmin')}</span>
          <nav className="flex gap-1">
            <NavLink to="/admin/gyms" className={tab}>
              {t('admin.gyms')}
            </NavLink>
            <NavLink to="/admin/users" className={tab}>
              {t('admin.users')}
            </NavLink>
          </nav>
        </div>
        <div className="flex items-center gap-1">
          <LanguageSwitch />
          <ThemeSwitch />
          <SignOutButton variant="ghost" />
        </div>
      </header>
      <main className="px-4 py-6 md:px-8">
        <Outlet />
      </main>
    </div>
  );
}
