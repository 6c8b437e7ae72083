import { LifeBuoy, LogOut, MonitorCog, ShieldCheck } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import {
  Avatar,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui';
import { useAuth } from '@/lib/auth/auth-provider';
import { is_desktop } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { DesktopSettingsDialog } from './desktop-settings-dialog';

export function UserMenu({ role }: { role?: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { user, isSuperAdmin, logout } = useAuth();
  const [settings_open, setSettingsOpen] = useState(false);
  if (!user) return null;

  async function sign_out() {
    try {
      if (await logout()) navigate('/login', { replace: true });
    } catch (error) {
      toast.error(t('common.error'), { description: error_text(error) });
    }
  }

  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger className="flex items-center gap-2 rounded-xl px-2 py-1 hover:bg-subtle" data-testid="user-menu">
          <Avatar src={user.avatar} name={user.name} size={34} />
          <span className="hidden min-w-0 text-start leading-tight lg:block">
            <span className="block truncate text-sm font-semibold text-fg">{user.name}</span>
            {role && <span className="block truncate text-xs text-muted">{t(`roles.${role}`)}</span>}
          </span>
        </DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuLabel dir="ltr">{user.phone || user.email}</DropdownMenuLabel>
          {isSuperAdmin && (
            <DropdownMenuItem onSelect={() => navigate('/admin/gyms')}>
              <ShieldCheck className="size-4" aria-hidden />
              {t('nav.platformAdmin')}
            </DropdownMenuItem>
          )}
          {is_desktop && (
            <>
              <DropdownMenuItem onSelect={() => setSettingsOpen(true)}>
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
            <LogOut className="size-4" aria-hidden />
            {t('auth.logout')}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      {is_desktop && <DesktopSettingsDialog open={settings_open} onOpenChange={setSettingsOpen} />}
    </>
  );
}
