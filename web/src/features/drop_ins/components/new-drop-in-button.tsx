import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, type ButtonProps } from '@/components/ui/button';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';

// The dialog and its form code load when the button is first pressed.
const NewDropInDialog = lazy_part(() => import('./new-drop-in-dialog').then((m) => ({ default: m.NewDropInDialog })));

export type NewDropInButtonProps = {
  size?: ButtonProps['size'];
  /** Runs once the dialog has closed, in place of the usual focus return. */
  onClosed?(): void;
};

/** "New session": opens the dialog that sells a single session. */
export function NewDropInButton({ size, onClosed }: NewDropInButtonProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [wanted, setWanted] = useState(false);
  return (
    <>
      {/* White on the dark theme's light green is too faint to read: dark text there. */}
      <Button
        variant="success"
        size={size}
        onClick={() => {
          setWanted(true);
          setOpen(true);
        }}
      >
        <Plus className="size-4" aria-hidden />
        {t('dropIns.new')}
      </Button>
      {wanted && (
        <LazyBoundary fallback={null}>
          <NewDropInDialog open={open} onOpenChange={setOpen} onClosed={onClosed} />
        </LazyBoundary>
      )}
    </>
  );
}
