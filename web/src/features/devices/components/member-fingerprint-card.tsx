import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Fingerprint, ScanFace } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { toast } from 'sonner';
import { Badge, Button, Card, CardBody, CardHeader, Dialog, FormField, Input, Select, Spinner, UserText } from '@/components/ui';
import { ask_confirm } from '@/lib/confirm';
import { class_join } from '@/lib/class-join';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { device_api, device_users_query, invalidate, member_device_query } from '@/lib/devices';
import { device_command_error, is_open_command } from '../commands';
import { use_debounced } from '@/lib/use-debounced';
import { SEARCH_DELAY_MS } from '../search-delay';
import type { MemberDeviceEntry, MemberDeviceStatus } from '@/lib/devices';

const UNLINKED_SHOWN = 10;

/** What the newest command of one terminal says about the member's enrolment. */
function EnrolState({ entry }: { entry: MemberDeviceEntry }) {
  const { t } = useTranslation();
  const enrolments = entry.commands.filter((c) => c.type === 'enroll_fingerprint');
  const newest = entry.commands[0];
  if (enrolments.some((c) => c.status === 'sent')) {
    return <p className="text-sm font-medium text-info">{t('devices.memberCard.enrollNow', { device: entry.name })}</p>;
  }
  if (enrolments.some((c) => c.status === 'pending')) return <p className="text-sm text-muted">{t('devices.memberCard.enrollWaiting')}</p>;
  if (newest?.type === 'enroll_fingerprint' && newest.status === 'succeeded') {
    return <p className="text-sm text-success">{t('devices.memberCard.enrollDone')}</p>;
  }
  if (newest?.status === 'failed') {
    return (
      <p className="text-sm text-danger">
        {t(`devices.commands.${newest.type}`)}: {device_command_error(newest)}
      </p>
    );
  }
  return null;
}

/** Picks a person already stored on a terminal who is not linked to anyone yet. */
function LinkExistingDialog({
  memberId,
  name,
  devices,
  onDone,
  onClose,
}: {
  memberId: string;
  name: string;
  devices: MemberDeviceEntry[];
  onDone(status: MemberDeviceStatus): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [deviceId, setDeviceId] = useState(devices[0]?.id ?? '');
  const [text, setText] = useState(name.trim().split(/\s+/)[0] ?? '');
  const [busy, setBusy] = useState(false);
  const q = use_debounced(text.trim(), SEARCH_DELAY_MS);
  const users = useQuery({ ...device_users_query(gymId, deviceId, { q, linked: 'no', page: 1 }, UNLINKED_SHOWN), enabled: deviceId !== '' });
  const rows = (users.data?.data ?? []).slice(0, UNLINKED_SHOWN);

  async function choose(pin: string | number) {
    setBusy(true);
    try {
      onDone(await device_api.member_link(gymId, memberId, pin));
      toast.success(t('devices.linkedToast'));
      onClose();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={t('devices.memberCard.linkTitle')}>
      <div className="flex flex-col gap-3">
        {devices.length > 1 && (
          <FormField label={t('devices.title')}>
            <Select value={deviceId} onChange={(e) => setDeviceId(e.target.value)}>
              {devices.map((device) => (
                <option key={device.id} value={device.id}>
                  {device.name}
                </option>
              ))}
            </Select>
          </FormField>
        )}
        <FormField label={t('devices.searchUsers')}>
          <Input type="search" autoComplete="off" value={text} onChange={(e) => setText(e.target.value)} />
        </FormField>
        {users.isPending ? (
          <Spinner />
        ) : rows.length === 0 ? (
          <p className="text-sm text-muted">{t('devices.memberCard.noUnlinked')}</p>
        ) : (
          <ul className="flex flex-col gap-1" aria-busy={users.isFetching || undefined}>
            {rows.map((user) => (
              <li key={String(user.pin)}>
                <button
                  type="button"
                  disabled={busy}
                  onClick={() => void choose(user.pin)}
                  className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-start text-sm hover:bg-subtle disabled:opacity-60"
                >
                  <span className="tabular-nums text-muted">#{user.pin}</span>
                  <span className="min-w-0 flex-1">{user.name ? <UserText truncate>{user.name}</UserText> : '—'}</span>
                  <span className="inline-flex items-center gap-1 tabular-nums text-muted">
                    <Fingerprint className="size-4" aria-hidden />
                    {user.fingerprints}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Dialog>
  );
}

/** The member's place on the gym's fingerprint terminals: added, fingers enrolled, linked. */
export function MemberFingerprintCard({ memberId, memberName }: { memberId: string; memberName: string }) {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const client = useQueryClient();
  const query = member_device_query(gymId, memberId);
  const status = useQuery(query);
  const [busy, setBusy] = useState<string | null>(null);
  const [linking, setLinking] = useState(false);

  function take(answer: MemberDeviceStatus) {
    client.setQueryData(query.queryKey, answer);
    invalidate(client, gymId, ['member']);
  }

  async function act(key: string, run: () => Promise<MemberDeviceStatus>, queued = true) {
    setBusy(key);
    try {
      take(await run());
      if (queued) toast.success(t('devices.commandQueued'));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setBusy(null);
    }
  }

  async function remove_everywhere() {
    const yes = await ask_confirm({
      message: t('devices.memberCard.removeConfirm', { name: memberName }),
      confirm_label: t('devices.memberCard.removeFromDevices'),
      danger: true,
    });
    if (yes) await act('remove', () => device_api.member_remove(gymId, memberId));
  }

  const data = status.data;
  const pin = data?.pin ?? null;
  const has_pin = pin !== null && pin !== '';
  const devices = data?.devices ?? [];
  const on_any = devices.some((d) => d.on_device);

  return (
    <Card>
      <CardHeader title={t('devices.memberCard.title')} description={has_pin ? t('devices.memberCard.pin', { pin: String(pin) }) : undefined} />
      <CardBody className="flex flex-col gap-3">
        {status.isPending ? (
          <Spinner />
        ) : status.isError && !data ? (
          <p className="text-sm text-danger">
            <UserText>{error_text(status.error)}</UserText>
          </p>
        ) : devices.length === 0 ? (
          <div className="flex flex-col items-start gap-2">
            <p className="text-sm text-muted">{t('devices.memberCard.noDevices')}</p>
            {can('manage_gym') && (
              <Link to={`/g/${gymId}/devices`} className="text-sm font-semibold text-fg underline underline-offset-2">
                {t('devices.memberCard.setUp')}
              </Link>
            )}
          </div>
        ) : (
          <>
            {!has_pin ? (
              <p className="text-sm text-muted">{t('devices.memberCard.notOnDevice')}</p>
            ) : (
              <ul className="flex flex-col gap-3">
                {devices.map((entry) => {
                  const enrolling = entry.commands.some((c) => c.type === 'enroll_fingerprint' && is_open_command(c));
                  return (
                    <li key={entry.id} className="flex flex-col gap-1.5 rounded-lg border border-line p-3" data-testid="member-device-row">
                      <div className="flex flex-wrap items-center gap-2 text-sm">
                        <span
                          className={class_join('size-2.5 shrink-0 rounded-full', entry.is_online ? 'bg-success' : 'bg-line')}
                          role="img"
                          aria-label={t(entry.is_online ? 'devices.online' : 'devices.offline')}
                        />
                        {devices.length > 1 && <UserText className="font-medium text-fg">{entry.name}</UserText>}
                        {!entry.on_device ? (
                          <Badge tone="warning">{t('devices.memberCard.missing')}</Badge>
                        ) : entry.fingerprints > 0 ? (
                          <Badge tone="success">{t('devices.memberCard.fingerprintsCount', { count: entry.fingerprints })}</Badge>
                        ) : (
                          <Badge>{t('devices.memberCard.noFingerprint')}</Badge>
                        )}
                        {entry.has_face && (
                          <Badge tone="info">
                            <ScanFace className="me-1 size-3.5" aria-hidden />
                            {t('devices.memberCard.face')}
                          </Badge>
                        )}
                        <Button
                          variant="outline"
                          size="sm"
                          className="ms-auto"
                          disabled={enrolling || busy !== null}
                          loading={busy === `enroll:${entry.id}`}
                          onClick={() => void act(`enroll:${entry.id}`, () => device_api.member_enroll(gymId, memberId, entry.id), false)}
                        >
                          {t(entry.fingerprints > 0 ? 'devices.memberCard.enrollAnother' : 'devices.memberCard.enroll')}
                        </Button>
                      </div>
                      <EnrolState entry={entry} />
                      {!entry.is_online && <p className="text-xs text-muted">{t('devices.memberCard.offlineHint')}</p>}
                    </li>
                  );
                })}
              </ul>
            )}
            <div className="flex flex-wrap gap-2">
              {!on_any && (
                <Button size="sm" loading={busy === 'add'} disabled={busy !== null} onClick={() => void act('add', () => device_api.member_add(gymId, memberId))}>
                  {t('devices.memberCard.addToDevice')}
                </Button>
              )}
              {!has_pin && (
                <Button variant="outline" size="sm" disabled={busy !== null} onClick={() => setLinking(true)}>
                  {t('devices.memberCard.linkExisting')}
                </Button>
              )}
              {on_any && (
                <Button variant="outline" size="sm" className="text-danger" loading={busy === 'remove'} disabled={busy !== null} onClick={() => void remove_everywhere()}>
                  {t('devices.memberCard.removeFromDevices')}
                </Button>
              )}
            </div>
          </>
        )}
      </CardBody>
      {linking && (
        <LinkExistingDialog
          memberId={memberId}
          name={memberName}
          devices={devices}
          onDone={(answer) => {
            take(answer);
            invalidate(client, gymId, ['device-users', 'attendance']);
          }}
          onClose={() => setLinking(false)}
        />
      )}
    </Card>
  );
}
