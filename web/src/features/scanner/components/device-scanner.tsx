import { ScanBarcode } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Input } from '@/components/ui';

/** How often the field takes the focus back for the next scan. */
export const REFOCUS_MS = 1000;

/** Whether the field may take the focus now: not from another field, nor under a dialog. */
function may_take_focus(field: HTMLInputElement): boolean {
  if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return false;
  const active = document.activeElement;
  if (!active || active === field || active === document.body) return true;
  const typing = active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement;
  return !typing && !(active instanceof HTMLElement && active.isContentEditable);
}

/**
 * A handheld USB or Bluetooth scanner types the code like a keyboard and
 * ends it with Enter; a code can also be typed by hand. The field keeps the
 * focus so that the next scan lands in it.
 */
export function DeviceScanner({ onCode }: { onCode(text: string): void }) {
  const { t } = useTranslation();
  const field = useRef<HTMLInputElement>(null);
  const [text, setText] = useState('');

  useEffect(() => {
    const element = field.current;
    if (element && may_take_focus(element)) element.focus();
    const timer = setInterval(() => {
      const current = field.current;
      if (current && document.activeElement !== current && may_take_focus(current)) current.focus();
    }, REFOCUS_MS);
    return () => clearInterval(timer);
  }, []);

  function submit(event: FormEvent) {
    event.preventDefault();
    const value = text;
    setText('');
    onCode(value);
  }

  return (
    <div className="flex flex-col items-center gap-4 rounded-xl border border-line bg-surface px-6 py-10 text-center">
      <div className="flex size-14 items-center justify-center rounded-full bg-subtle text-muted">
        <ScanBarcode className="size-7" aria-hidden />
      </div>
      <div>
        <h2 className="text-lg font-semibold text-fg">{t('scanner.deviceTitle')}</h2>
        <p className="mt-1 max-w-md text-sm text-muted">{t('scanner.deviceHint')}</p>
      </div>
      <form onSubmit={submit} className="flex w-full max-w-md gap-2">
        <Input
          ref={field}
          dir="ltr"
          autoComplete="off"
          autoCorrect="off"
          spellCheck={false}
          aria-label={t('scanner.devicePlaceholder')}
          placeholder={t('scanner.devicePlaceholder')}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <Button type="submit">{t('scanner.checkIn')}</Button>
      </form>
    </div>
  );
}
