import { DoorOpen, LogOut } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button, type ButtonProps, UserText } from '@/components/ui';
import { is_desktop } from '@/lib/desktop/shell';
import { exit_opening, use_gates } from '@/lib/gates';
import { use_opening } from './use-opening';

type GateOpenButtonsProps = { gymId: string; size?: ButtonProps['size'] };

/**
 * One button per gate of the gym that opens it by hand and, for a gate with a
 * separate way out, a second one for the way out. With a single gate the
 * buttons say what they do; with several, each names its gate. Nothing is
 * shown outside the desktop program, where no gate can open.
 */
export function GateOpenButtons({ gymId, size = 'md' }: GateOpenButtonsProps) {
  const { t } = useTranslation();
  const gates = use_gates(gymId);
  const opening = use_opening();
  if (!is_desktop || gates.length === 0) return null;
  const several = gates.length > 1;
  return (
    <div className="flex flex-wrap gap-2">
      {gates.map((gate) => (
        <div key={gate.id} className="contents">
          <Button size={size} variant="success" loading={opening.is_opening(gate, 'in')} onClick={() => void opening.open(gate, 'in')}>
            {!opening.is_opening(gate, 'in') && <DoorOpen className="size-4" aria-hidden />}
            {several ? <UserText>{gate.name}</UserText> : t('devices.gates.openGate')}
          </Button>
          {exit_opening(gate) && (
            <Button size={size} variant="outline" loading={opening.is_opening(gate, 'out')} onClick={() => void opening.open(gate, 'out')}>
              {!opening.is_opening(gate, 'out') && <LogOut className="size-4" aria-hidden />}
              {several ? (
                <span>
                  <UserText>{gate.name}</UserText> · {t('devices.c3.outDoor')}
                </span>
              ) : (
                t('devices.gates.openExit')
              )}
            </Button>
          )}
        </div>
      ))}
    </div>
  );
}
