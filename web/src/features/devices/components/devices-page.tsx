import { useQuery } from '@tanstack/react-query';
import { Fingerprint, Plus } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Button, Card, CardBody, CardHeader, EmptyState, LoadError, PageHeader, PageLoader, UserSentence, UserText } from '@/components/ui';
import { is_desktop } from '@/lib/desktop/shell';
import { useGym } from '@/lib/gym';
import { attendance_settings_query, devices_query } from '@/lib/devices';
import type { Device, DeviceList } from '@/lib/devices';
import { AddDeviceDialog } from './add-device-dialog';
import { CardReaderCard } from './card-reader-card';
import { DoorBadge, FingerprintUsage, OnlineBadge } from './device-badges';
import { RelayCard } from './relay-card';
import { RemovalCard } from './removal-card';
import { SharingCard, sharing_card_shown } from './sharing-card';

function DeviceCard({ device }: { device: Device }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const line = [device.model, device.serial_number].filter(Boolean).join(' · ');
  return (
    <Link to={`/g/${gymId}/devices/${device.id}`} className="block rounded-xl border border-line bg-surface p-4 hover:bg-subtle/60">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div className="min-w-0">
          <h2 className="text-base font-semibold text-fg">
            <UserText truncate>{device.name}</UserText>
          </h2>
          <p className="text-xs text-muted" dir="ltr">
            <UserText dir="ltr">{line}</UserText>
          </p>
        </div>
        <div className="flex flex-wrap gap-1">
          <DoorBadge device={device} />
          <OnlineBadge device={device} />
        </div>
      </div>
      <dl className="mt-3 grid grid-cols-3 gap-3 text-sm">
        <div>
          <dt className="text-xs text-muted">{t('devices.users')}</dt>
          <dd className="tabular-nums text-fg">{device.user_count}</dd>
        </div>
        <div>
          <dt className="text-xs text-muted">{t('devices.faces')}</dt>
          <dd className="tabular-nums text-fg">{device.face_count}</dd>
        </div>
        <div>
          <dt className="text-xs text-muted">{t('devices.fingerprints')}</dt>
          <dd>
            <FingerprintUsage count={device.fingerprint_count} capacity={device.fingerprint_capacity} />
          </dd>
        </div>
      </dl>
    </Link>
  );
}

/** How a terminal is pointed at the gym server. */
function SetupCard({ server }: { server: DeviceList['server'] | undefined }) {
  const { t } = useTranslation();
  const host = server?.host ? String(server.host) : '—';
  const port = server?.port !== null && server?.port !== undefined && server.port !== '' ? String(server.port) : '—';
  return (
    <Card>
      <CardHeader title={t('devices.setupTitle')} />
      <CardBody className="flex flex-col gap-3 text-sm text-fg">
        <ol className="list-decimal space-y-1.5 ps-5">
          <li>{t('devices.setupStep1')}</li>
          <li>
            <UserSentence text={(m) => t('devices.setupStep2', { host: m[0] })} values={[host]} dir="ltr" />
          </li>
          <li>
            <UserSentence text={(m) => t('devices.setupStep3', { port: m[0] })} values={[port]} dir="ltr" />
          </li>
          <li>{t('devices.setupStep4')}</li>
        </ol>
        <p className="text-xs text-muted">{t('devices.setupHttp')}</p>
        {is_desktop && <p className="text-xs text-muted">{t('devices.setupLocal')}</p>}
      </CardBody>
    </Card>
  );
}

/** The gym's fingerprint terminals, and the door settings of this PC. */
export default function DevicesPage({ gatesCard }: { gatesCard?: (devices: Device[]) => ReactNode }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [adding, setAdding] = useState(false);
  const list = useQuery(devices_query(gymId));
  const settings = useQuery(attendance_settings_query(gymId));
  const devices = list.data?.devices ?? [];

  return (
    <div>
      <PageHeader
        title={t('devices.title')}
        description={t('devices.description')}
        actions={
          <Button onClick={() => setAdding(true)}>
            <Plus className="size-4" aria-hidden />
            {t('devices.add')}
          </Button>
        }
      />
      <div className="grid gap-6 lg:grid-cols-3">
        <div className="flex flex-col gap-4 lg:col-span-2">
          {list.isPending ? (
            <PageLoader />
          ) : list.isError && !list.data ? (
            <LoadError error={list.error} onRetry={() => void list.refetch()} />
          ) : devices.length === 0 ? (
            <Card>
              <EmptyState icon={Fingerprint} title={t('devices.empty')} description={t('devices.emptyBody')} />
            </Card>
          ) : (
            devices.map((device) => <DeviceCard key={device.id} device={device} />)
          )}
        </div>
        <div className="flex flex-col gap-4">
          <SetupCard server={list.data?.server} />
          {is_desktop && <RelayCard />}
          {is_desktop && gatesCard?.(devices)}
          <CardReaderCard />
          {settings.data && sharing_card_shown(devices, settings.data) && <SharingCard devices={devices} settings={settings.data} />}
          {settings.data && <RemovalCard key={settings.data.device_removal_days} settings={settings.data} />}
        </div>
      </div>
      {adding && <AddDeviceDialog onClose={() => setAdding(false)} />}
    </div>
  );
}
