import { ChevronRight, ShieldCheck } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Badge, LanguageSwitch, PageHeader, ThemeSwitch } from '@/components/ui';
import { useAuth } from '@/lib/auth/auth-provider';

export default function GymsPage() {
  const { t } = useTranslation();
  const { gyms, isSuperAdmin } = useAuth();
  return (
    <div className="min-h-screen bg-bg">
      <div className="flex justify-end gap-1 p-4">
        <LanguageSwitch />
        <ThemeSwitch />
      </div>
      <div className="mx-auto max-w-3xl px-6 pb-12">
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
                  <div className="truncate font-semibold text-fg">{gym.name}</div>
                  <div className="mt-0.5 truncate text-sm text-muted">{gym.wilaya}</div>
                  <div className="mt-2 flex flex-wrap items-center gap-2">
                    <Badge tone="primary">{t(`roles.${role}`)}</Badge>
                    <span className="text-xs text-muted">
                      {t('gym.code')} <span className="font-mono">{gym.code}</span>
                    </span>
                  </div>
                </div>
                <ChevronRight className="size-5 shrink-0 text-muted rtl:rotate-180" aria-hidden />
              </Link>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
