import * as Primitive from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Avatar, UserText } from '@/components/ui';

export type MemberPhotoProps = {
  name: string;
  photo: string | null;
  /** Pixels. */
  size: number;
  caption?: string;
};

const LARGE_FALLBACK_PX = 280;

/** The photo shown over the whole screen; the initials at 280 px when it cannot be loaded. */
function LargePhoto({ name, photo }: { name: string; photo: string }) {
  const [broken, setBroken] = useState(false);
  if (broken) return <Avatar name={name} size={LARGE_FALLBACK_PX} />;
  return <img src={photo} alt={name} className="max-h-[75vh] max-w-[90vw] rounded-2xl object-contain shadow-2xl" onError={() => setBroken(true)} />;
}

/** A member's photo (or initials) that opens large on a click. */
export function MemberPhoto({ name, photo, size, caption }: MemberPhotoProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const figure_caption = caption ? <figcaption className="text-xs tabular-nums text-muted">{caption}</figcaption> : null;

  if (!photo) {
    return (
      <figure className="flex shrink-0 flex-col items-center gap-1">
        <Avatar name={name} size={size} />
        {figure_caption}
      </figure>
    );
  }

  // Over a full-screen view (the live screen) the overlay is placed inside it, or it would not show.
  const container = typeof document === 'undefined' ? undefined : ((document.fullscreenElement as HTMLElement | null) ?? undefined);
  return (
    <figure className="flex shrink-0 flex-col items-center gap-1">
      <Primitive.Root open={open} onOpenChange={setOpen}>
        <Primitive.Trigger
          className="cursor-zoom-in rounded-full focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary"
          aria-label={t('members.photo.viewLarge')}
          title={t('members.photo.viewLarge')}
        >
          <Avatar src={photo} name={name} size={size} />
        </Primitive.Trigger>
        <Primitive.Portal container={container}>
          <Primitive.Overlay className="fixed inset-0 z-50 bg-black/85" />
          <Primitive.Content
            className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-4 p-6 text-white outline-none"
            onClick={(event) => {
              // A click beside the photo (on the dark backdrop) closes it.
              if (event.target === event.currentTarget) setOpen(false);
            }}
          >
            <Primitive.Close className="absolute end-4 top-4 rounded-full bg-white/10 p-2 text-white hover:bg-white/20" aria-label={t('common.close')}>
              <X className="size-5" aria-hidden />
            </Primitive.Close>
            <LargePhoto name={name} photo={photo} />
            <div className="flex flex-col items-center gap-1 text-center">
              <Primitive.Title className="text-xl font-semibold">
                <UserText>{name}</UserText>
              </Primitive.Title>
              {caption && <Primitive.Description className="text-sm tabular-nums text-white/80">{caption}</Primitive.Description>}
            </div>
            {!caption && <Primitive.Description className="sr-only">{t('members.photo.viewLarge')}</Primitive.Description>}
          </Primitive.Content>
        </Primitive.Portal>
      </Primitive.Root>
      {figure_caption}
    </figure>
  );
}
