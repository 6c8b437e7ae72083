import { MonitorPlay, Users } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import type { ReactNode } from 'react';
import { Badge } from '@/components/ui/badge';
import { LanguageSwitch } from '@/components/ui/language-switch';
import { ThemeSwitch } from '@/components/ui/theme-switch';
import { UserText } from '@/components/ui/user-text';
import { useGym } from '@/lib/gym';
import { UserMenu } from './user-menu';

function IconLink({ to, label, children }: { to: string; label: string; children: ReactNode }) {
  return (
    <Link to={to} aria-label={label} title={label} className="inline-flex size-9 items-center justify-center rounded-lg text-fg hover:bg-subtle">
      {children}
    </Link>
  );
}

export function Header() {
  const { t } = useTranslation();
  const { gym, gymId, role, can } = useGym();
  return (
    <header className="flex h-16 shrink-0 items-center justify-between gap-3 border-b border-line bg-surface px-4 md:px-6">
      <div className="flex min-w-0 items-center gap-3">
        <UserText truncate className="min-w-0 font-semibold md:hidden">
          {gym.name}
        </UserText>
        {gym.is_verified === false && <Badge tone="warning">{t('gym.pendingVerification')}</Badge>}
      </div>
      <div className="flex items-center gap-1">
        {can('record_attendance') && (
          <IconLink to={`/g/${gymId}/live`} label={t('nav.liveScreen')}>
            <MonitorPlay className="size-4" aria-hidden />
          </IconLink>
        )}
        {can('manage_members') && (
          <IconLink to={`/g/${gymId}/members`} label={t('nav.members')}>
            <Users className="size-4" aria-hidden />
          </IconLink>
        )}
        <LanguageSwitch />
        <ThemeSwitch />
        <UserMenu role={role} />
      </div>
    </header>
  );
}
