import { useQuery } from '@tanstack/react-query';
import { RefreshCw } from 'lucide-react';
import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, FormField, Input, Select, Spinner, Switch, UserText } from '@/components/ui';
import { is_desktop } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { test_receipt } from '@/lib/receipts/layouts';
import { list_receipt_printers, open_cash_drawer, print_receipt, printer_problem_text, sort_receipt_printers } from '@/lib/receipts/printer';
import { effective_mode, FOOTER_MAX, set_receipt_settings, use_receipt_settings, type PaperWidth, type ReceiptMode } from '@/lib/receipts/settings';

const PAPER_WIDTHS: PaperWidth[] = [80, 58];

/** Tells how a print went: the printer's problem, sent, or the failure. */
async function report(run: () => Promise<string | null>, sent: string): Promise<void> {
  try {
    const problem = await run();
    if (problem) toast.info(printer_problem_text(problem));
    else toast.success(sent);
  } catch (error) {
    toast.error(<UserText>{error_text(error)}</UserText>);
  }
}

/** How this PC prints receipts; every change is kept at once. */
export function PrinterSettingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const { gym, currency } = useGym();
  const settings = use_receipt_settings();
  const mode = effective_mode(settings);
  const direct = mode === 'direct';
  const modes: ReceiptMode[] = is_desktop ? ['off', 'dialog', 'direct'] : ['off', 'dialog'];
  const group = useId();
  const [busy, setBusy] = useState<'test' | 'drawer' | null>(null);

  const printers = useQuery({
    queryKey: ['printers'],
    queryFn: list_receipt_printers,
    enabled: open && is_desktop && direct,
    select: sort_receipt_printers,
  });
  const list = printers.data ?? [];
  const chosen = list.find((printer) => printer.name === settings.printer);

  const run = async (what: 'test' | 'drawer') => {
    setBusy(what);
    await report(() => (what === 'test' ? print_receipt(test_receipt({ ...gym, currency })) : open_cash_drawer()), t('printer.sent'));
    setBusy(null);
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={t('printer.settings')}
      description={t('printer.settingsHint')}
      footer={<Button onClick={() => onOpenChange(false)}>{t('common.done')}</Button>}
    >
      <div className="flex flex-col gap-5">
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1 text-sm font-medium text-fg">{t('printer.settings')}</legend>
          {modes.map((value) => (
            <label key={value} className="flex items-start gap-2 rounded-lg border border-line px-3 py-2 text-sm">
              <input type="radio" name={group} className="mt-0.5 size-4" checked={mode === value} onChange={() => set_receipt_settings({ mode: value })} />
              <span>
                <span className="font-medium text-fg">{t(`printer.modes.${value}`)}</span>
                <span className="block text-xs text-muted">{t(`printer.modeHints.${value}`)}</span>
              </span>
            </label>
          ))}
        </fieldset>

        {direct && (
          <div className="flex flex-col gap-2">
            <div className="flex items-end gap-2">
              <FormField label={t('printer.printer')} className="min-w-0 flex-1">
                <Select value={settings.printer} onChange={(e) => set_receipt_settings({ printer: e.target.value })}>
                  <option value="">{t('printer.choose')}</option>
                  {list.map((printer) => (
                    <option key={printer.name} value={printer.name}>
                      {printer.isDefault ? `${printer.name} · ${t('printer.default')}` : printer.name}
                    </option>
                  ))}
                  {settings.printer && !chosen && <option value={settings.printer}>{settings.printer}</option>}
                </Select>
              </FormField>
              <Button
                variant="outline"
                size="icon"
                aria-label={t('printer.refresh')}
                title={t('printer.refresh')}
                onClick={() => void printers.refetch()}
                disabled={printers.isFetching}
              >
                {printers.isFetching ? <Spinner /> : <RefreshCw className="size-4" aria-hidden />}
              </Button>
            </div>
            {chosen?.problem && (
              <p role="alert" className="text-xs text-danger">
                {printer_problem_text(chosen.problem)}
              </p>
            )}
            {printers.isError && (
              <p role="alert" className="text-xs text-danger">
                <UserText>{error_text(printers.error)}</UserText>
              </p>
            )}
            {printers.isSuccess && list.length === 0 && <p className="text-xs text-muted">{t('printer.noneFound')}</p>}
          </div>
        )}

        {mode !== 'off' && (
          <>
            <FormField label={t('printer.paper')}>
              <Select value={String(settings.paperMm)} onChange={(e) => set_receipt_settings({ paperMm: Number(e.target.value) as PaperWidth })}>
                {PAPER_WIDTHS.map((mm) => (
                  <option key={mm} value={mm}>
                    {mm} mm
                  </option>
                ))}
              </Select>
            </FormField>
            <Switch
              checked={settings.autoPrint}
              onCheckedChange={(autoPrint) => set_receipt_settings({ autoPrint })}
              label={t('printer.autoPrint')}
              description={t('printer.autoPrintHint')}
            />
            {direct && (
              <Switch
                checked={settings.drawer}
                onCheckedChange={(drawer) => set_receipt_settings({ drawer })}
                label={t('printer.drawer')}
                description={t('printer.drawerHint')}
              />
            )}
            <FormField label={t('printer.footer')} hint={t('common.optional')}>
              <Input
                value={settings.footer}
                maxLength={FOOTER_MAX}
                placeholder={t('printer.footerPlaceholder')}
                onChange={(e) => set_receipt_settings({ footer: e.target.value.slice(0, FOOTER_MAX) })}
              />
            </FormField>
            <div className="flex flex-wrap gap-2">
              <Button variant="outline" loading={busy === 'test'} disabled={busy !== null || (direct && !settings.printer)} onClick={() => void run('test')}>
                {t('printer.test')}
              </Button>
              {direct && (
                <Button variant="outline" loading={busy === 'drawer'} disabled={busy !== null} onClick={() => void run('drawer')}>
                  {t('printer.openDrawer')}
                </Button>
              )}
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}
