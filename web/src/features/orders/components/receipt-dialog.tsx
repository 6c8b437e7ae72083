import { useMutation } from '@tanstack/react-query';
import { Printer } from 'lucide-react';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, UserText } from '@/components/ui';
import { print_receipt, printer_problem_text, sale_receipt, use_receipt_settings } from '@/lib/receipts';
import { ReceiptPreview } from '@/components/receipts';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import type { Order } from '@/lib/shop/types';
import { receipt_gym } from '../receipt';

/** The customer's receipt of a sale, with the footer this PC prints. */
export function use_sale_receipt(order: Order) {
  const gym = useGym();
  const { footer } = use_receipt_settings();
  return useMemo(() => sale_receipt(order, receipt_gym(gym), footer), [order, gym, footer]);
}

/** Prints a sale's receipt again: a printer problem is told as information, a failure as an error. */
export function use_reprint() {
  return useMutation({
    mutationFn: (lines: ReturnType<typeof sale_receipt>) => print_receipt(lines),
    onSuccess: (problem) => {
      if (problem) toast.info(printer_problem_text(problem));
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });
}

export function ReceiptDialog({ order, onClose }: { order: Order; onClose(): void }) {
  const { t } = useTranslation();
  const lines = use_sale_receipt(order);
  const reprint = use_reprint();
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={t('shop.receiptNo', { number: order.number })}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>
            {t('common.close')}
          </Button>
          <Button loading={reprint.isPending} onClick={() => reprint.mutate(lines)}>
            <Printer className="size-4" aria-hidden />
            {t('shop.reprint')}
          </Button>
        </>
      }
    >
      <ReceiptPreview lines={lines} />
    </Dialog>
  );
}
