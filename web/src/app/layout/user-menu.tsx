import { LifeBuoy, LogOut, MonitorCog, ShieldCheck } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Avatar } from '@/components/ui/avatar';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { UserText } from '@/components/ui/user-text';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { useAuth } from '@/lib/auth/auth-provider';
import { useSignOut } from '@/lib/auth/sign-out';
import { is_desktop } from '@/lib/desktop/shell';
import { role_label } from '@/lib/i18n/labels';

// The settings dialog (gym server card, backups) loads when first opened.
const DesktopSettingsDialog = lazy_part(() => import('./desktop-settings-dialog').then((m) => ({ default: m.DesktopSettingsDialog })));

export function UserMenu({ role }: { role?: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { user, isSuperAdmin } = useAuth();
  const { sign_out } = useSignOut();
  const [settings_open, setSettingsOpen] = useState(false);
  const [settings_wanted, setSettingsWanted] = useState(false);
  if (!user) return null;
  const shown_role = role ? role_label(t, role) : null;

  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger className="flex max-w-56 items-center gap-2 rounded-xl px-2 py-1 hover:bg-subtle" data-testid="user-menu">
          <Avatar src={user.avatar} name={user.name} size={34} />
          {/* The name and role name the button; on narrow windows they are heard, not shown. */}
          <span className="sr-only min-w-0 text-start leading-tight lg:not-sr-only lg:block">
            <UserText truncate className="text-sm font-semibold text-fg">
              {user.name}
            </UserText>
            {shown_role && <span className="block truncate text-xs text-muted">{shown_role}</span>}
          </span>
        </DropdownMenuTrigger>
        <DropdownMenuContent className="max-w-72">
          <DropdownMenuLabel>
            <UserText dir="ltr" truncate>
              {user.phone || user.email}
            </UserText>
          </DropdownMenuLabel>
          {isSuperAdmin && (
            <DropdownMenuItem onSelect={() => navigate('/admin/gyms')}>
              <ShieldCheck className="size-4" aria-hidden />
              {t('nav.platformAdmin')}
            </DropdownMenuItem>
          )}
          {is_desktop && (
            <>
              <DropdownMenuItem
                onSelect={() => {
                  setSettingsWanted(true);
                  setSettingsOpen(true);
                }}
              >
                <MonitorCog className="size-4" aria-hidden />
                {t('desktop.settingsTitle')}
              </DropdownMenuItem>
              <DropdownMenuItem onSelect={() => navigate('/troubleshoot')}>
                <LifeBuoy className="size-4" aria-hidden />
                {t('troubleshoot.title')}
              </DropdownMenuItem>
            </>
          )}
          <DropdownMenuSeparator />
          <DropdownMenuItem danger onSelect={() => void sign_out()}>
            <LogOut className="size-4 rtl:-scale-x-100" aria-hidden />
            {t('auth.logout')}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      {is_desktop && settings_wanted && (
        <LazyBoundary fallback={null}>
          <DesktopSettingsDialog open={settings_open} onOpenChange={setSettingsOpen} />
        </LazyBoundary>
      )}
    </>
  );
}
