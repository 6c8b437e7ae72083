import { ShieldAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { class_join } from '@/lib/class-join';

/** Face check-in cannot tell a face from a photo of it; the desk has to keep an eye on the camera. */
export function NoLivenessHint({ className }: { className?: string }) {
  const { t } = useTranslation();
  return (
    <p className={class_join('flex items-start gap-2 text-xs text-muted', className)}>
      <ShieldAlert className="mt-0.5 size-4 shrink-0 text-warning" aria-hidden />
      <span>{t('face.live.standHint')}</span>
    </p>
  );
}
