import { useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Card, CardBody, CardHeader, Switch } from '@/components/ui';
import { drop_in_gate, gate_list, use_gates } from '@/lib/gates';
import { is_desktop } from '@/lib/desktop/shell';

/**
 * Whether selling a single session on this PC opens the turnstile. The flag
 * is this PC's; it means something only in the desktop program with a gate
 * that opens for the desk's check-ins.
 */
export function TurnstileCard({ gymId }: { gymId: string }) {
  const { t } = useTranslation();
  const gates = use_gates(gymId);
  const flag = useSyncExternalStore(gate_list.subscribe, () => drop_in_gate.get(gymId));
  const usable = is_desktop && gates.some((gate) => gate.desk === true);
  return (
    <Card>
      <CardHeader title={t('settings.turnstile')} />
      <CardBody className="flex flex-col gap-3">
        <Switch
          checked={usable && flag}
          disabled={!usable}
          onCheckedChange={(on) => drop_in_gate.set(gymId, on)}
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
