import { LifeBuoy, RefreshCw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { Button, Dialog, Switch, UserText } from '@/components/ui';
import { BackupSection } from '@/features/backup';
import { GymServerCard } from '@/features/gym_server';
import { DESKTOP_VERSION } from '@/lib/api/client';
import { kiosk_gym } from '@/lib/desktop/cache';
import { autostart, install_update, report_update_failure } from '@/lib/desktop/updates';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { update_state } from '@/lib/update-state';

function StartupSwitch() {
  const { t } = useTranslation();
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    autostart.isEnabled().then(
      (on) => live && setEnabled(Boolean(on)),
      () => live && setEnabled(false),
    );
    return () => {
      live = false;
    };
  }, []);

  async function change(on: boolean) {
    setBusy(true);
    try {
      await autostart.set(on);
      setEnabled(on);
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Switch
      checked={enabled ?? false}
      disabled={enabled === null || busy}
      onCheckedChange={(on) => void change(on)}
      label={t('desktop.startup')}
      description={t('desktop.startupHint')}
    />
  );
}

function KioskSwitch() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [is_kiosk, setKiosk] = useState(() => kiosk_gym.get() === gymId);
  return (
    <Switch
      checked={is_kiosk}
      onCheckedChange={(on) => {
        kiosk_gym.set(on ? gymId : null);
        setKiosk(on);
      }}
      label={t('desktop.kiosk')}
      description={t('desktop.kioskHint')}
    />
  );
}

/** The desktop program's own settings for this PC (shell only). */
export function DesktopSettingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { can } = useGym();
  const installing = update_state.use((s) => s.installing);

  async function check_updates() {
    try {
      if (!(await install_update())) toast.success(t('desktop.upToDate'));
    } catch (error) {
      report_update_failure(error);
    }
  }

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={t('desktop.settingsTitle')} description={t('desktop.version', { version: DESKTOP_VERSION })}>
      <div className="flex flex-col gap-5">
        <StartupSwitch />
        {can('record_attendance') && <KioskSwitch />}
        {can('manage_gym') && can('view_reports') && <GymServerCard />}
        {can('manage_gym') && <BackupSection />}
        <div className="flex flex-wrap gap-2 border-t border-line pt-4">
          <Button
            variant="outline"
            onClick={() => {
              onOpenChange(false);
              navigate('/troubleshoot');
            }}
          >
            <LifeBuoy className="size-4" aria-hidden />
            {t('troubleshoot.title')}
          </Button>
          <Button variant="outline" loading={installing} onClick={() => void check_updates()}>
            {!installing && <RefreshCw className="size-4" aria-hidden />}
            {t('desktop.checkUpdates')}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
