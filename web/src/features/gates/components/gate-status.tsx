import { AlertTriangle } from 'lucide-react';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { UserSentence } from '@/components/ui';
import { format_time } from '@/lib/format';
import { box_port, box_state, box_status_refresh, c3_state, panel_key } from '@/lib/gates';
import type { Driver, Gate } from '@/lib/gates';

const SELF_OPENED_SHOWN_MS = 60 * 60_000;

type C3Gate = Gate & { driver: Extract<Driver, { kind: 'c3' }> };
type WebBoxGate = Gate & { driver: Extract<Driver, { kind: 'web_box' }> };

/** How a door of the panel serves this gate, as a translation key. */
export function c3_way_key(gate: C3Gate, door: number): string {
  const exit = gate.exitDoor ?? null;
  if (door === gate.driver.door && exit === door) return 'devices.c3.wayBoth';
  if (door === gate.driver.door) return 'devices.c3.wayIn';
  if (exit !== null && door === exit) return 'devices.c3.wayOut';
  return 'devices.c3.wayNone';
}

/** The panel's connection, the last card it saw and whether it let a card in by itself lately. */
export function C3Status({ gate }: { gate: C3Gate }) {
  const { t } = useTranslation();
  const key = panel_key(gate.driver);
  const status = c3_state.use((s) => s.statuses[key]);
  const last = c3_state.use((s) => s.last);
  const self_opened = c3_state.use((s) => s.selfOpened[key]);
  const seen = last && last.panel === key ? last : null;
  return (
    <div className="flex flex-col gap-1 text-xs" aria-live="polite">
      <p className={status?.online ? 'text-success' : status?.error ? 'text-danger' : 'text-muted'}>
        {status?.online ? (
          <UserSentence text={([serial]) => t('devices.c3.online', { serial })} values={[status.serial ?? '']} dir="ltr" />
        ) : status?.error ? (
          <UserSentence text={([error]) => t('devices.c3.offline', { error })} values={[status.error]} />
        ) : (
          t('devices.c3.connecting')
        )}
      </p>
      <p className="text-muted">
        {seen ? (
          <UserSentence
            text={([card, who]) =>
              t('devices.c3.lastSwipe', {
                card,
                door: seen.door,
                way: t(c3_way_key(gate, seen.door)),
                time: format_time(seen.at),
                who,
              })
            }
            values={[seen.card, seen.member ?? t('devices.c3.noMember')]}
          />
        ) : (
          t('devices.c3.swipeToSee')
        )}
      </p>
      {self_opened !== undefined && Date.now() - self_opened <= SELF_OPENED_SHOWN_MS && (
        <p className="flex items-start gap-1.5 text-warning" role="alert">
          <AlertTriangle className="mt-0.5 size-3.5 shrink-0" aria-hidden />
          {t('devices.c3.selfOpened')}
        </p>
      )}
    </div>
  );
}

/** Whether the box listener answers, then the last card of this gate or when its box was last heard. */
export function WebBoxStatus({ gate }: { gate: WebBoxGate }) {
  const { t } = useTranslation();
  const status = box_state.use((s) => s.status);
  const last = box_state.use((s) => s.last);

  // A new swipe may come from a box the listener did not know yet.
  useEffect(() => {
    void box_status_refresh();
  }, [last]);

  const mine = last && last.gateId === gate.id ? last : null;
  const host = gate.driver.host.trim();
  const box = status?.boxes.find((b) => b.ip === host) ?? null;
  const address = `${status?.addresses[0] ?? '—'}:${status?.port ?? ''}`;
  const passed_on = (gate.driver.forwardIn ?? '').trim() !== '';

  return (
    <div className="flex flex-col gap-1 text-xs" aria-live="polite">
      {status && (
        <p className={status.running ? 'text-success' : 'text-danger'}>
          {status.running ? (
            <UserSentence text={([value]) => t('devices.webBox.listening', { address: value })} values={[address]} dir="ltr" />
          ) : (
            <UserSentence text={([error]) => t('devices.webBox.portTaken', { port: box_port.get(), error })} values={[status.error ?? '']} />
          )}
        </p>
      )}
      <p className="text-muted">
        {mine ? (
          <UserSentence
            text={([card, who]) =>
              t('devices.webBox.lastSwipe', {
                card,
                way: t(mine.way === 'out' ? 'devices.c3.wayOut' : 'devices.c3.wayIn'),
                time: format_time(mine.at),
                who,
              })
            }
            values={[mine.card, passed_on ? t('devices.webBox.passedOn') : (mine.member ?? t('devices.c3.noMember'))]}
          />
        ) : box ? (
          t('devices.webBox.seen', { time: format_time(box.last_seen) })
        ) : (
          t('devices.c3.swipeToSee')
        )}
      </p>
    </div>
  );
}
