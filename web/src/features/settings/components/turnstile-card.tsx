import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Card, CardBody, CardHeader, Switch } from '@/components/ui';
import { is_desktop } from '@/lib/desktop/shell';

type Props = {
  gymId: string;
  /** Whether a gate of this PC opens for the desk's check-ins. */
  deskGate: boolean;
  /** This PC's flag as it is stored. */
  flag: boolean;
  onFlag: (on: boolean) => void;
};

/**
 * Whether selling a single session on this PC opens the turnstile. The flag
 * is this PC's; it means something only in the desktop program with a gate
 * that opens for the desk's check-ins.
 */
export function TurnstileCard({ gymId, deskGate, flag, onFlag }: Props) {
  const { t } = useTranslation();
  const usable = is_desktop && deskGate;
  return (
    <Card>
      <CardHeader title={t('settings.turnstile')} />
      <CardBody className="flex flex-col gap-3">
        <Switch
          checked={usable && flag}
          disabled={!usable}
          onCheckedChange={onFlag}
          label={t('settings.dropInOpensGate')}
          description={t('settings.dropInOpensGateHint')}
        />
        {!usable &&
          (is_desktop ? (
            <p className="text-sm text-muted">
              {t('settings.noDeskGate')}{' '}
              <Link to={`/g/${gymId}/devices`} className="font-medium text-primary hover:underline">
                {t('settings.addGate')}
              </Link>
            </p>
          ) : (
            <p className="text-sm text-muted">{t('settings.noDeskGateWeb')}</p>
          ))}
      </CardBody>
    </Card>
  );
}
