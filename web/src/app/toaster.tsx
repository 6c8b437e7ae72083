import { useTranslation } from 'react-i18next';
import { Toaster } from 'sonner';
import { language_dir } from '@/lib/i18n';
import { use_missing_code_toasts } from './missing-code';
import { use_toast_place } from './toast-place';

/** The toasts: top centre, out of the way of an open dialog's header and buttons, and usable over it. */
export function AppToaster() {
  const { i18n, t } = useTranslation();
  const place = use_toast_place();
  use_missing_code_toasts();
  const offset = place.offset ?? undefined;
  return (
    <Toaster
      position={place.position}
      offset={offset}
      mobileOffset={offset}
      richColors
      closeButton
      dir={language_dir(i18n.language)}
      // An open dialog makes the rest of the page ignore the pointer: the toasts still take it.
      style={{ pointerEvents: 'auto' }}
      toastOptions={{ closeButtonAriaLabel: t('common.close') }}
    />
  );
}
