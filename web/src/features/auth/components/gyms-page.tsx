import { ChevronRight, ShieldCheck } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Badge, LanguageSwitch, PageHeader, SignOutButton, ThemeSwitch, UserText } from '@/components/ui';
import { useAuth } from '@/lib/auth/auth-provider';
import { wilaya_name } from '@/lib/wilayas';

export default function GymsPage() {
  const { t, i18n } = useTranslation();
  const { gyms, isSuperAdmin } = useAuth();
  return (
    <div className="min-h-screen bg-bg">
      <header className="flex justify-end gap-1 p-4">
        <LanguageSwitch />
        <ThemeSwitch />
        <SignOutButton variant="ghost" />
      </header>
      <main className="mx-auto max-w-3xl px-6 pb-12">
        <PageHeader
          title={t('nav.switchGym')}
          actions={
            isSuperAdmin && (
              <Link to="/admin/gyms" className="inline-flex items-center gap-2 rounded-lg border border-line px-3 py-2 text-sm font-medium hover:bg-subtle">
                <ShieldCheck className="size-4" aria-hidden />
                {t('nav.platformAdmin')}
              </Link>
            )
          }
        />
        <ul className="grid gap-3 sm:grid-cols-2">
          {gyms.map(({ gym, role }) => (
            <li key={gym.id}>
              <Link
                to={`/g/${gym.id}`}
                className="flex items-center justify-between gap-3 rounded-xl border border-line bg-surface p-4 transition-colors hover:border-primary"
              >
                <div className="min-w-0">
                  <UserText truncate className="font-semibold text-fg">
                    {gym.name}
                  </UserText>
                  <UserText truncate className="mt-0.5 text-sm text-muted">
                    {wilaya_name(gym.wilaya, i18n.language)}
                  </UserText>
                  <div className="mt-2 flex flex-wrap items-center gap-2">
                    <Badge tone="primary">{t(`roles.${role}`)}</Badge>
                    <span className="text-xs text-muted">
                      {t('gym.code')}{' '}
                      <UserText dir="ltr" className="font-mono">
                        {gym.code}
                      </UserText>
                    </span>
                  </div>
                </div>
                <ChevronRight className="size-5 shrink-0 text-muted rtl:rotate-180" aria-hidden />
              </Link>
            </li>
          ))}
        </ul>
      </main>
    </div>
  );
}
