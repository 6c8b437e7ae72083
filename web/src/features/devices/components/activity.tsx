import { useTranslation } from 'react-i18next';
import { Badge, Card, CardBody, CardHeader, UserText } from '@/components/ui';
import { format_date_time, relative_time } from '@/lib/format';
import { device_command_error, device_command_label, device_command_tone } from '../commands';
import type { DeviceCommand } from '@/lib/devices';

/** The terminal's latest commands, newest first, with how each went. */
export function RecentActivity({ commands }: { commands: DeviceCommand[] }) {
  const { t } = useTranslation();
  return (
    <Card>
      <CardHeader title={t('devices.activity')} />
      <CardBody>
        {commands.length === 0 ? (
          <p className="text-sm text-muted">{t('devices.noActivity')}</p>
        ) : (
          <ul className="flex flex-col divide-y divide-line">
            {commands.map((command) => {
              const failure = device_command_error(command);
              return (
                <li key={command.id} className="flex items-start justify-between gap-3 py-2">
                  <div className="min-w-0 text-sm">
                    <p className="font-medium text-fg">{device_command_label(command)}</p>
                    <p className="text-xs text-muted">
                      <time dateTime={command.created_at ?? undefined} title={format_date_time(command.created_at)}>
                        {relative_time(command.created_at)}
                      </time>
                      {command.created_by?.name && (
                        <>
                          {' · '}
                          <UserText>{command.created_by.name}</UserText>
                        </>
                      )}
                    </p>
                    {failure && <p className="text-xs text-danger">{failure}</p>}
                  </div>
                  <Badge tone={device_command_tone(command.status)}>{t(`devices.status.${command.status}`)}</Badge>
                </li>
              );
            })}
          </ul>
        )}
      </CardBody>
    </Card>
  );
}
