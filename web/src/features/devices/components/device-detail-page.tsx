import { useQuery, useQueryClient } from '@tanstack/react-query';
import { ArrowLeft, MoreVertical, Pencil, RefreshCw, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate, useParams } from 'react-router';
import { toast } from 'sonner';
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  FormDialog,
  FormField,
  Input,
  LoadError,
  PageLoader,
  StatGrid,
  StatTile,
  UserText,
} from '@/components/ui';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { after_device_change, device_api, device_query } from '@/lib/devices';
import type { Device } from '@/lib/devices';
import { RecentActivity } from './activity';
import { DoorBadge, FingerprintUsage, OnlineBadge } from './device-badges';
import { DoorCard } from './door-card';
import { PeopleTable } from './people-table';

/** Asks for the terminal's new name; an empty answer changes nothing. */
function RenameDialog({ device, onClose }: { device: Device; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [name, setName] = useState(device.name);
  const [saving, setSaving] = useState(false);

  async function submit() {
    const next = name.trim();
    if (!next || next === device.name) return onClose();
    setSaving(true);
    try {
      await device_api.update(gymId, device.id, { name: next });
      toast.success(t('common.saved'));
      after_device_change(client, gymId);
      onClose();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setSaving(false);
    }
  }

  return (
    <FormDialog formId="rename-device" title={t('devices.rename')} size="sm" busy={saving} onClose={onClose} onSubmit={() => void submit()}>
      <FormField label={t('devices.name')}>
        <Input autoFocus autoComplete="off" maxLength={100} value={name} onChange={(e) => setName(e.target.value)} />
      </FormField>
    </FormDialog>
  );
}

/** One terminal: its door, its figures, the people stored on it and what it was asked to do lately. */
export default function DeviceDetailPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const { deviceId = '' } = useParams();
  const navigate = useNavigate();
  const client = useQueryClient();
  const shown = useQuery(device_query(gymId, deviceId));
  const [renaming, setRenaming] = useState(false);
  const [syncing, setSyncing] = useState(false);
  const list_path = `/g/${gymId}/devices`;

  const back = (
    <Link to={list_path} className="mb-3 inline-flex items-center gap-1.5 text-sm font-medium text-muted hover:text-fg">
      <ArrowLeft className="size-4 rtl:-scale-x-100" aria-hidden />
      {t('devices.title')}
    </Link>
  );

  if (shown.isPending) return <PageLoader />;
  if (!shown.data) {
    return (
      <div>
        {back}
        <LoadError heading="h1" error={shown.error} onRetry={() => void shown.refetch()} />
      </div>
    );
  }

  const { device, commands } = shown.data;
  const details = [device.model, device.firmware, device.last_ip].filter(Boolean).join(' · ');

  async function sync() {
    setSyncing(true);
    try {
      await device_api.sync_users(gymId, device.id);
      toast.success(t('devices.syncQueued'));
      after_device_change(client, gymId);
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setSyncing(false);
    }
  }

  async function remove() {
    const yes = await ask_confirm({ message: t('devices.removeConfirm', { name: device.name }), confirm_label: t('devices.remove'), danger: true });
    if (!yes) return;
    try {
      await device_api.remove(gymId, device.id);
      toast.success(t('devices.removedToast'));
      client.removeQueries({ queryKey: ['device', gymId, device.id] });
      after_device_change(client, gymId);
      void navigate(list_path);
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    }
  }

  return (
    <div className="flex flex-col gap-6">
      <div>
        {back}
        <div className="flex flex-wrap items-start justify-between gap-4">
          <div className="min-w-0">
            <h1 className="text-2xl font-bold text-fg">
              <UserText>{device.name}</UserText>
            </h1>
            <div className="mt-2 flex flex-wrap items-center gap-2">
              <DoorBadge device={device} />
              <OnlineBadge device={device} />
              {details && (
                <span className="text-sm text-muted" dir="ltr">
                  <UserText dir="ltr">{details}</UserText>
                </span>
              )}
            </div>
          </div>
          <div className="flex items-center gap-2">
            <Button variant="outline" loading={syncing} onClick={() => void sync()}>
              {!syncing && <RefreshCw className="size-4" aria-hidden />}
              {t('devices.syncUsers')}
            </Button>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="ghost" size="icon" aria-label={t('common.edit')}>
                  <MoreVertical className="size-4" aria-hidden />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuItem onSelect={() => setRenaming(true)}>
                  <Pencil className="size-4" aria-hidden />
                  {t('devices.rename')}
                </DropdownMenuItem>
                <DropdownMenuItem danger onSelect={() => void remove()}>
                  <Trash2 className="size-4" aria-hidden />
                  {t('devices.remove')}
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
          </div>
        </div>
      </div>

      <DoorCard device={device} />

      <StatGrid>
        <StatTile label={t('devices.users')} value={device.user_count} />
        <StatTile label={t('devices.linkedMembers')} value={device.linked_users_count} />
        <StatTile label={t('devices.faces')} value={device.face_count} />
        <StatTile label={t('devices.fingerprints')} value={<FingerprintUsage count={device.fingerprint_count} capacity={device.fingerprint_capacity} />} />
      </StatGrid>

      <PeopleTable deviceId={device.id} />
      <RecentActivity commands={commands} />
      {renaming && <RenameDialog device={device} onClose={() => setRenaming(false)} />}
    </div>
  );
}
