import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Check } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Card, CardBody, CardHeader, LoadError, PageHeader, PageLoader, Spinner, Switch, UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { useAuth } from '@/lib/auth/auth-provider';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { refresh_faces } from '@/lib/offline/faces';
import { attendance_settings_query, save_attendance_settings } from '../api';
import { settled_radius, typed_radius } from '../radius';
import { create_settings_saver, type SaverState } from '../saver';
import type { AttendanceSettings, DeskMean, SettingsPatch } from '../types';
import { KioskCard } from './kiosk-card';
import { SelfCheckinCard } from './self-checkin-card';

/** Each way in at the desk: its setting and its text under `settings` (the hint adds "Hint"). */
const DESK_MEANS = [
  { field: 'allow_member_qr', label: 'allowMemberQr' },
  { field: 'allow_card', label: 'allowCard' },
  { field: 'allow_checkin_code', label: 'allowCheckinCode' },
  { field: 'allow_face_checkin', label: 'allowFaceCheckin' },
] as const satisfies readonly { field: DeskMean; label: string }[];

function SaveState({ state }: { state: SaverState }) {
  const { t } = useTranslation();
  let content;
  if (state.busy) {
    content = (
      <>
        <Spinner className="size-4" />
        {t('settings.saving')}
      </>
    );
  } else if (state.saved) {
    content = (
      <>
        <Check className="size-4 text-success" aria-hidden />
        {t('common.saved')}
      </>
    );
  } else {
    content = t('settings.autosave');
  }
  return (
    <p role="status" aria-live="polite" className="flex items-center gap-1.5 text-sm text-muted">
      {content}
    </p>
  );
}

/**
 * The gym's check-in settings. The page edits a copy made from the first
 * answer and saves each change by itself through the saving queue; a refused
 * save puts the copy back to what the server holds.
 */
function AttendanceSettingsScreen({ gymId, turnstile, editor }: { gymId: string } & SettingsSlots) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { refresh } = useAuth();
  const query = useQuery(attendance_settings_query(gymId));
  const [copy, setCopy] = useState<AttendanceSettings | null>(null);
  // The radius field's text while it differs from the copy's radius (typing, an out-of-range number).
  const [radiusText, setRadiusText] = useState<string | null>(null);
  const [saveState, setSaveState] = useState<SaverState>({ busy: false, saved: false });
  const refresh_user = useRef(refresh);
  useEffect(() => {
    refresh_user.current = refresh;
  });

  const [saver] = useState(() =>
    create_settings_saver({
      send: (patch) => save_attendance_settings(gymId, patch),
      saved(answer, patch) {
        client.setQueryData(attendance_settings_query(gymId).queryKey, answer);
        if ('allow_face_checkin' in patch) void refresh_faces(gymId).catch(() => undefined);
        void refresh_user.current().catch(() => undefined);
      },
      failed(error) {
        // The page has no fields of its own to show a refusal under: say its reason.
        const reason = Object.values(field_errors(error))[0] ?? error_text(error);
        toast.error(<UserText>{reason}</UserText>);
        const key = attendance_settings_query(gymId).queryKey;
        void client
          .fetchQuery({ ...attendance_settings_query(gymId), staleTime: 0 })
          .catch(() => client.getQueryData(key))
          .then((fresh) => {
            if (!fresh) return;
            setCopy(fresh);
            setRadiusText(null);
          });
      },
      state: setSaveState,
    }),
  );

  useEffect(() => {
    saver.open();
    return () => saver.close();
  }, [saver]);

  if (copy === null && query.data) setCopy(query.data);

  if (!copy) {
    if (query.isError) return <LoadError error={query.error} onRetry={() => void query.refetch()} heading="h1" />;
    return <PageLoader />;
  }

  function change(patch: SettingsPatch, wait = false) {
    setCopy((current) => current && { ...current, ...patch });
    saver.change(patch, { wait });
  }

  function type_radius(text: string) {
    setRadiusText(text);
    const radius = typed_radius(text);
    if (radius !== null) change({ geofence_radius_m: radius }, true);
  }

  function leave_radius() {
    if (radiusText !== null && copy) {
      const radius = settled_radius(radiusText);
      setRadiusText(null);
      if (radius !== copy.geofence_radius_m) {
        change({ geofence_radius_m: radius });
        return;
      }
    }
    if (saver.waiting()) saver.flush();
  }

  return (
    <div className="flex max-w-3xl flex-col gap-6">
      <PageHeader title={t('settings.title')} description={t('settings.description')} actions={<SaveState state={saveState} />} />

      <SelfCheckinCard
        gymId={gymId}
        settings={copy}
        radiusText={radiusText ?? String(copy.geofence_radius_m)}
        onMode={(mode) => change({ self_checkin_mode: mode })}
        onRadiusType={type_radius}
        onRadiusLeave={leave_radius}
      />

      <Card>
        <CardHeader title={t('settings.frontDesk')} />
        <CardBody className="flex flex-col gap-4">
          {DESK_MEANS.map(({ field, label }) => (
            <Switch
              key={field}
              checked={copy[field] ?? true}
              onCheckedChange={(on) => change({ [field]: on })}
              label={t(`settings.${label}`)}
              description={t(`settings.${label}Hint`)}
            />
          ))}
          <p className="rounded-lg bg-subtle px-3 py-2 text-sm text-muted">{t('settings.oncePerDay')}</p>
        </CardBody>
      </Card>

      {turnstile?.(gymId)}
      {editor}
      <KioskCard gymId={gymId} />
    </div>
  );
}

/**
 * The cards other parts of the program put on the page: the turnstile switch
 * (given the gym) and the editor-device card.
 */
export type SettingsSlots = { turnstile?: (gymId: string) => ReactNode; editor?: ReactNode };

export default function SettingsPage(slots: SettingsSlots) {
  const { gymId } = useGym();
  // Another gym is another copy: the old one's pending change is sent as the page closes.
  return <AttendanceSettingsScreen key={gymId} gymId={gymId} {...slots} />;
}
