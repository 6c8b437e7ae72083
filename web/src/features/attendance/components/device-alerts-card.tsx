import { Link2, UserPlus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Avatar, Badge, Button, Card, CardHeader, Table, Td, Th, UserText } from '@/components/ui';
import { format_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { DeviceAlert } from '../api';

type DeviceAlertsCardProps = {
  alerts: DeviceAlert[];
  onRegister(alert: DeviceAlert): void;
  onLink(alert: DeviceAlert): void;
};

function Person({ alert }: { alert: DeviceAlert }) {
  const { gymId } = useGym();
  if (alert.member) {
    return (
      <Link to={`/g/${gymId}/members/${alert.member.id}`} className="flex items-center gap-2 hover:underline">
        <Avatar src={alert.member.photo} name={alert.member.full_name} size={30} />
        <UserText className="font-medium">{alert.member.full_name}</UserText>
      </Link>
    );
  }
  return (
    <span className="flex flex-wrap items-center gap-2">
      {alert.device_user_name && <UserText className="font-medium">{alert.device_user_name}</UserText>}
      <span className="text-muted tabular-nums" dir="ltr">
        #{alert.pin}
      </span>
    </span>
  );
}

/** The scans a terminal let through without a visit being recorded, to register or link the person. */
export function DeviceAlertsCard({ alerts, onRegister, onLink }: DeviceAlertsCardProps) {
  const { t } = useTranslation();
  return (
    <Card className="mb-6 border-warning/60">
      <CardHeader title={t('devices.alerts.title')} description={t('devices.alerts.description')} />
      <Table>
        <thead>
          <tr>
            <Th>{t('attendance.time')}</Th>
            <Th>{t('members.member')}</Th>
            <Th>{t('members.state.label')}</Th>
            <Th>{t('nav.devices')}</Th>
          </tr>
        </thead>
        <tbody>
          {alerts.map((alert) => (
            <tr key={alert.id}>
              <Td className="whitespace-nowrap tabular-nums">{format_time(alert.scanned_at)}</Td>
              <Td>
                <Person alert={alert} />
              </Td>
              <Td>
                {alert.result === 'denied' ? (
                  <Badge tone="danger">{alert.message ? <UserText>{alert.message}</UserText> : t('devices.alerts.refused')}</Badge>
                ) : (
                  <div className="flex flex-wrap items-center gap-2">
                    <Badge tone="warning">{t('devices.alerts.notLinked')}</Badge>
                    <Button size="sm" onClick={() => onRegister(alert)}>
                      <UserPlus className="size-4" aria-hidden />
                      {t('devices.alerts.register')}
                    </Button>
                    <Button size="sm" variant="outline" onClick={() => onLink(alert)}>
                      <Link2 className="size-4" aria-hidden />
                      {t('devices.alerts.link')}
                    </Button>
                  </div>
                )}
              </Td>
              <Td>{alert.device ? <UserText>{alert.device.name}</UserText> : '—'}</Td>
            </tr>
          ))}
        </tbody>
      </Table>
    </Card>
  );
}
