import { useMutation } from '@tanstack/react-query';
import { Printer } from 'lucide-react';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, UserText } from '@/components/ui';
import { cash_closing_receipt, print_receipt, printer_problem_text } from '@/lib/receipts';
import { ReceiptPreview } from '@/components/receipts';
import { class_join } from '@/lib/class-join';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import type { CashSession } from '@/lib/shop/types';
import { difference_kind, signed_money, type DifferenceKind } from '../count';

const COLOURS: Record<DifferenceKind, string> = { balanced: 'text-success', short: 'text-danger', over: 'text-warning' };

/** The drawer just closed: balanced, short or over by how much, and its slip to print. */
export function ClosedDialog({ session, onClose }: { session: CashSession; onClose(): void }) {
  const { t } = useTranslation();
  const { gym, currency } = useGym();
  const difference = Number(session.difference ?? 0) || 0;
  const kind = difference_kind(difference);
  const lines = useMemo(
    () => cash_closing_receipt(session, { name: gym.name, address: gym.address, city: gym.city, phone: gym.phone, currency }),
    [session, gym, currency],
  );

  const print = useMutation({
    mutationFn: () => print_receipt(lines),
    onSuccess: (problem) => {
      if (problem) toast.info(printer_problem_text(problem));
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={t('cash.closedTitle')}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>
            {t('common.close')}
          </Button>
          <Button loading={print.isPending} onClick={() => print.mutate()}>
            <Printer className="size-4" aria-hidden />
            {t('cash.printSlip')}
          </Button>
        </>
      }
    >
      <div className={class_join('mb-4 flex items-baseline justify-between gap-4 rounded-xl bg-subtle px-4 py-3', COLOURS[kind])} data-testid="difference">
        <span className="text-lg font-semibold">{t(`cash.${kind}`)}</span>
        <span dir="ltr" className="text-2xl font-bold tabular-nums">
          {signed_money(kind === 'balanced' ? 0 : difference, currency)}
        </span>
      </div>
      <ReceiptPreview lines={lines} />
    </Dialog>
  );
}
