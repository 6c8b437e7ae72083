import * as Menu from '@radix-ui/react-dropdown-menu';
import { Check, Circle, ScanFace } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Button, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger } from '@/components/ui';
import { face_status } from '@/lib/offline/faces';
import { FACE_COOLDOWNS, face_checkin_available, face_settings, set_face_settings } from './face-settings';
import { NoLivenessHint } from './no-liveness-hint';
import type { CameraInput } from './pipeline';

export type FaceOptionsProps = {
  gymId: string;
  /** The user holds `manage_gym`: the menu links to the gym's check-in settings. */
  canManageGym: boolean;
};

const item_class = 'flex cursor-pointer select-none items-center gap-2 rounded-lg px-2.5 py-2 text-sm text-fg outline-none data-[highlighted]:bg-subtle';

function CheckItem({ checked, onChange, children }: { checked: boolean; onChange(on: boolean): void; children: ReactNode }) {
  return (
    <Menu.CheckboxItem className={item_class} checked={checked} onCheckedChange={onChange} onSelect={(event) => event.preventDefault()}>
      <span className="flex size-4 items-center justify-center">
        <Menu.ItemIndicator>
          <Check className="size-4" aria-hidden />
        </Menu.ItemIndicator>
      </span>
      {children}
    </Menu.CheckboxItem>
  );
}

function RadioItem({ value, children }: { value: string; children: ReactNode }) {
  return (
    <Menu.RadioItem className={item_class} value={value} onSelect={(event) => event.preventDefault()}>
      <span className="flex size-4 items-center justify-center">
        <Menu.ItemIndicator>
          <Circle className="size-2.5 fill-current" aria-hidden />
        </Menu.ItemIndicator>
      </span>
      {children}
    </Menu.RadioItem>
  );
}

async function video_inputs(): Promise<CameraInput[]> {
  try {
    const devices = (await navigator.mediaDevices?.enumerateDevices?.()) ?? [];
    return devices.filter((d) => d.kind === 'videoinput').map((d) => ({ deviceId: d.deviceId, label: d.label }));
  } catch {
    return [];
  }
}

/**
 * The live page's face menu: face check-in and the code pad on or off, and
 * while face check-in runs the camera and how soon the same member may
 * check in again; a link to the gym's check-in settings for managers.
 */
export function FaceOptions({ gymId, canManageGym }: FaceOptionsProps) {
  const { t } = useTranslation();
  const settings = face_settings.use();
  const available = face_checkin_available(face_status.use((s) => s[gymId]));
  const [open, set_open] = useState(false);
  const [cameras, set_cameras] = useState<CameraInput[]>([]);

  useEffect(() => {
    if (!open || !settings.faceCheckin) return;
    let live = true;
    void video_inputs().then((list) => live && set_cameras(list));
    return () => {
      live = false;
    };
  }, [open, settings.faceCheckin]);

  if (!available && !canManageGym) return null;
  const duration = (seconds: number) => (seconds < 60 ? t('face.options.seconds', { count: seconds }) : t('face.options.minutes', { count: seconds / 60 }));

  return (
    <DropdownMenu open={open} onOpenChange={set_open}>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="sm" aria-label={t('face.options.title')}>
          <ScanFace className="size-4" aria-hidden />
          {t('face.options.face')}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent className="w-72">
        {available && (
          <>
            <CheckItem checked={settings.faceCheckin} onChange={(on) => set_face_settings({ faceCheckin: on })}>
              {t('face.options.face')}
            </CheckItem>
            <CheckItem checked={settings.liveCode} onChange={(on) => set_face_settings({ liveCode: on })}>
              {t('face.options.code')}
            </CheckItem>
          </>
        )}
        {available && settings.faceCheckin && (
          <>
            {cameras.length > 1 && (
              <>
                <DropdownMenuSeparator />
                <DropdownMenuLabel>{t('face.live.camera')}</DropdownMenuLabel>
                <Menu.RadioGroup value={settings.camera ?? ''} onValueChange={(id) => set_face_settings({ camera: id || null })}>
                  {cameras.map((camera, k) => (
                    <RadioItem key={camera.deviceId || k} value={camera.deviceId}>
                      {camera.label || t('face.live.cameraN', { n: k + 1 })}
                    </RadioItem>
                  ))}
                </Menu.RadioGroup>
              </>
            )}
            <DropdownMenuSeparator />
            <DropdownMenuLabel>{t('face.options.again')}</DropdownMenuLabel>
            <Menu.RadioGroup value={String(settings.cooldown)} onValueChange={(value) => set_face_settings({ cooldown: Number(value) })}>
              {FACE_COOLDOWNS.map((seconds) => (
                <RadioItem key={seconds} value={String(seconds)}>
                  {duration(seconds)}
                </RadioItem>
              ))}
            </Menu.RadioGroup>
          </>
        )}
        {available && <NoLivenessHint className="px-2.5 py-2" />}
        {canManageGym && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuItem asChild>
              <Link to={`/g/${gymId}/settings#checkin`}>{t('face.options.gymSettings')}</Link>
            </DropdownMenuItem>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
