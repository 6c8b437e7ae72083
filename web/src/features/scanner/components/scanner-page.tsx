import { Camera, ScanBarcode, ScanLine, Search, type LucideIcon } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Card, CardBody, PageHeader } from '@/components/ui';
import { CheckinResultCard } from '@/components/checkin';
import { use_card_reader } from '@/lib/reader';
import { is_desktop } from '@/lib/desktop/shell';
import { useGym } from '@/lib/gym';
import { save_scan_mode, saved_scan_mode, SCAN_MODES, type ScanMode } from '../scan-mode';
import { use_scan_session } from '../session';
import { CameraScanner } from './camera-scanner';
import { DeviceScanner } from './device-scanner';
import { MemberSearch } from './member-search';
import { RecentCheckins } from './recent-checkins';

const MODE_ICONS: Record<ScanMode, LucideIcon> = { camera: Camera, device: ScanBarcode, search: Search };

/** The desk's check-in page: the camera, a handheld scanner or a search, and the card reader in every mode. */
export default function ScannerPage({ gateButtons }: { gateButtons?: ReactNode }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [mode, setMode] = useState<ScanMode>(saved_scan_mode);
  const session = use_scan_session(gymId);

  use_card_reader((number) => session.badge(number));

  function choose(next: ScanMode) {
    setMode(next);
    save_scan_mode(next);
  }

  return (
    <div>
      <PageHeader title={t('scanner.title')} description={t('scanner.description')} actions={is_desktop ? gateButtons : undefined} />
      <div className="grid gap-6 lg:grid-cols-5">
        <div className="flex flex-col gap-4 lg:col-span-3">
          <div role="group" aria-label={t('scanner.title')} className="flex flex-wrap gap-2">
            {SCAN_MODES.map((option) => {
              const Icon = MODE_ICONS[option];
              return (
                <Button key={option} variant={mode === option ? 'primary' : 'outline'} aria-pressed={mode === option} onClick={() => choose(option)}>
                  <Icon className="size-4" aria-hidden />
                  {t(`scanner.modes.${option}`)}
                </Button>
              );
            })}
          </div>
          {mode === 'camera' && <CameraScanner onCode={session.scan} busy={session.busy} />}
          {mode === 'device' && <DeviceScanner onCode={session.scan} />}
          {mode === 'search' && <MemberSearch busy={session.busy} onCheckIn={session.manual} />}
        </div>
        <div className="flex flex-col gap-4 lg:col-span-2">
          {session.last ? (
            <CheckinResultCard result={session.last} />
          ) : (
            <Card>
              <CardBody className="flex flex-col items-center gap-2 py-10 text-center">
                <ScanLine className="size-8 text-muted" aria-hidden />
                <h2 className="text-lg font-semibold text-fg">{t('scanner.waiting')}</h2>
                <p className="text-sm text-muted">{t('scanner.waitingHint')}</p>
              </CardBody>
            </Card>
          )}
          <RecentCheckins recent={session.recent} />
        </div>
      </div>
    </div>
  );
}
