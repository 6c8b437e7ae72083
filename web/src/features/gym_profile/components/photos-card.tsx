import { useMutation, useQueryClient } from '@tanstack/react-query';
import { ImagePlus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Avatar, Card, CardBody, CardHeader, UserText } from '@/components/ui';
import { useAuth } from '@/lib/auth/auth-provider';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { take_picked_file } from '@/lib/picked-file';
import { upload_gym_image, type GymProfile } from '../api';

type ImageField = 'logo' | 'cover_image';

/** The cover photo and the logo; a picked file is uploaded at once. */
export function PhotosCard({ gym }: { gym: GymProfile }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const { refresh } = useAuth();
  const client = useQueryClient();

  const upload = useMutation({
    mutationFn: ({ field, file }: { field: ImageField; file: File }) => upload_gym_image(gymId, field, file),
    onSuccess: () => {
      toast.success(t('common.saved'));
      void client.invalidateQueries({ queryKey: ['gym', gymId] });
      void refresh();
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  function picked(field: ImageField, input: HTMLInputElement) {
    const file = take_picked_file(input);
    if (file) upload.mutate({ field, file });
  }

  return (
    <Card>
      <CardHeader title={t('gymProfile.images')} />
      <CardBody className="flex flex-col gap-4">
        <label className="relative block aspect-[16/7] cursor-pointer overflow-hidden rounded-lg border border-dashed border-line bg-subtle">
          {gym.cover_image ? (
            <img src={gym.cover_image} alt={t('gymProfile.cover')} className="size-full object-cover" />
          ) : (
            <span className="flex size-full flex-col items-center justify-center gap-2 text-sm text-muted">
              <ImagePlus className="size-6" aria-hidden />
              {t('gymProfile.cover')}
            </span>
          )}
          <input
            type="file"
            accept="image/*"
            className="sr-only"
            aria-label={t('gymProfile.cover')}
            disabled={upload.isPending}
            onChange={(event) => picked('cover_image', event.currentTarget)}
          />
        </label>
        <div className="flex items-center gap-3">
          <Avatar src={gym.logo} name={gym.name} size={56} />
          <label className="inline-flex h-9 cursor-pointer items-center rounded-lg border border-line px-3 text-sm font-semibold text-fg hover:bg-subtle">
            {t('gymProfile.changeLogo')}
            <input type="file" accept="image/*" className="sr-only" disabled={upload.isPending} onChange={(event) => picked('logo', event.currentTarget)} />
          </label>
        </div>
      </CardBody>
    </Card>
  );
}

/** The code members type in the app to find the gym. */
export function GymCodeCard({ code }: { code: string | null }) {
  const { t } = useTranslation();
  return (
    <Card>
      <CardHeader title={t('gymProfile.memberCode')} />
      <CardBody className="flex flex-col gap-2">
        <p className="font-mono text-3xl font-bold tracking-widest text-fg" dir="ltr">
          {code ?? '—'}
        </p>
        <p className="text-sm text-muted">{t('gymProfile.memberCodeHint')}</p>
      </CardBody>
    </Card>
  );
}
