import { useQuery } from '@tanstack/react-query';
import { IdCard } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Button, Dialog, Spinner, UserText, type ButtonProps } from '@/components/ui';
import { fetch_blob_url } from '@/lib/api/client';
import { useGym } from '@/lib/gym';

export type IdCardButtonProps = {
  /** The card's path under the API; none: the member has sent no card. */
  path: string | null;
  memberName: string;
  size?: ButtonProps['size'];
};

// Each opening of the viewer reads the card again under its own key, so that
// an image never outlives the dialog that showed it.
let openings = 0;

function IdCardDialog({ path, memberName, onClose }: { path: string; memberName: string; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [opening] = useState(() => ++openings);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  const image = useQuery({
    queryKey: ['id-card', gymId, path, opening],
    queryFn: async () => {
      const url = await fetch_blob_url(path);
      // The dialog closed while the image was on its way: nobody will show it.
      if (!shown.current) URL.revokeObjectURL(url);
      return url;
    },
    staleTime: 0,
    gcTime: 0,
    retry: false,
    refetchOnWindowFocus: false,
  });
  const url = image.data;

  // The object URL holds the image in memory until it is released.
  useEffect(() => {
    if (!url) return;
    return () => URL.revokeObjectURL(url);
  }, [url]);

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={t('idCard.title')} description={<UserText>{memberName}</UserText>} size="lg">
      <div className="flex min-h-48 items-center justify-center rounded-xl bg-subtle">
        {image.isError ? (
          <p className="p-6 text-sm text-danger">{t('idCard.loadError')}</p>
        ) : url ? (
          <img src={url} alt={`${t('idCard.title')} · ${memberName}`} className="max-h-[60vh] w-full rounded-xl object-contain" />
        ) : (
          <Spinner className="size-7" />
        )}
      </div>
      <p className="mt-3 text-xs text-muted">{t('idCard.privacy')}</p>
    </Dialog>
  );
}

/** Shows the ID card a member sent from the app, or says none was sent. */
export function IdCardButton({ path, memberName, size = 'sm' }: IdCardButtonProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  if (!path) return <Badge tone="warning">{t('idCard.notProvided')}</Badge>;
  return (
    <>
      <Button variant="outline" size={size} onClick={() => setOpen(true)}>
        <IdCard className="size-4" aria-hidden />
        {t('idCard.view')}
      </Button>
      {open && <IdCardDialog path={path} memberName={memberName} onClose={() => setOpen(false)} />}
    </>
  );
}
