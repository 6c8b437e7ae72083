import { DoorOpen } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button, Card, CardBody, CardHeader } from '@/components/ui';
import { is_desktop } from '@/lib/desktop/shell';
import { entrance_address, entrance_label, open_entrance_window } from '@/lib/desktop/windows';

/** Opens the gym's door kiosk in a window of its own: the shell's entrance window, else a browser window. */
export function KioskCard({ gymId }: { gymId: string }) {
  const { t } = useTranslation();
  function open_kiosk() {
    const address = entrance_address(gymId);
    if (is_desktop) void open_entrance_window(address, entrance_label(gymId), `Tarvo · ${t('settings.kiosk')}`);
    else window.open(address, `tarvo-entrance-${gymId}`, 'popup,width=1280,height=800');
  }
  return (
    <Card>
      <CardHeader title={t('settings.kiosk')} description={t('settings.kioskHint')} />
      <CardBody>
        <Button variant="outline" onClick={open_kiosk}>
          <DoorOpen className="size-4" aria-hidden />
          {t('settings.openKiosk')}
        </Button>
      </CardBody>
    </Card>
  );
}
