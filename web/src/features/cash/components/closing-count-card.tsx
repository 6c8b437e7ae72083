import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, CardBody, CardHeader, FormField, Input, Switch, TextArea, UserText } from '@/components/ui';
import { ask_confirm } from '@/lib/confirm';
import { new_uuid } from '@/lib/device-id';
import { error_text } from '@/lib/errors';
import { currency_sign, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { CashSession } from '@/lib/shop/types';
import { cash_query, close_cash } from '../api';
import { CASH_NOTES, can_close, count_digits, counted_cash, notes_total, type CountState } from '../count';

const NOTE_MAX = 500;

/**
 * The count at closing: the amount typed, or (for the dinar) the banknotes
 * and coins counted one by one. After the question, the closed drawer leaves
 * the cache and `onClosed` receives the server's closed session; a refusal
 * keeps what was typed.
 */
export function ClosingCountCard({ onClosed }: { onClosed(session: CashSession): void }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const notes_offered = currency === 'DZD';
  const [count, setCount] = useState<CountState>({ by_notes: false, counts: {}, amount: '' });
  const [note, setNote] = useState('');
  const key = useRef(new_uuid());
  const by_notes = notes_offered && count.by_notes;
  const state: CountState = { ...count, by_notes };

  const close = useMutation({
    mutationFn: (counted: number) => close_cash(gymId, { counted_cash: counted, note: note.trim() || null }, key.current),
    onSuccess: (session) => {
      key.current = new_uuid();
      client.setQueryData(cash_query(gymId).queryKey, null);
      void client.invalidateQueries({ queryKey: ['shop-cash-sessions', gymId] });
      onClosed(session);
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  async function ask_close() {
    const counted = counted_cash(state);
    const question = t('cash.closeConfirm', { amount: format_money(counted, currency) });
    if (await ask_confirm({ message: question, confirm_label: t('cash.close') })) close.mutate(counted);
  }

  const set_note_count = (value: number, text: string) => setCount((shown) => ({ ...shown, counts: { ...shown.counts, [value]: count_digits(text) } }));

  return (
    <Card>
      <CardHeader title={t('cash.countTitle')} />
      <CardBody className="flex flex-col gap-4">
        {notes_offered && <Switch label={t('cash.byNotes')} checked={count.by_notes} onCheckedChange={(on) => setCount((shown) => ({ ...shown, by_notes: on }))} />}
        {by_notes ? (
          <>
            <div className="grid grid-cols-2 gap-3 sm:grid-cols-3">
              {CASH_NOTES.map((value) => (
                <FormField key={value} label={format_money(value, currency)}>
                  <Input
                    inputMode="numeric"
                    pattern="[0-9]*"
                    autoComplete="off"
                    placeholder="0"
                    value={count.counts[value] ?? ''}
                    onChange={(e) => set_note_count(value, e.target.value)}
                  />
                </FormField>
              ))}
            </div>
            <p className="text-base font-semibold text-fg" data-testid="notes-total">
              {t('cash.counted')}: <span className="tabular-nums">{format_money(notes_total(count.counts), currency)}</span>
            </p>
          </>
        ) : (
          <FormField label={t('cash.countedAmount', { currency: currency_sign(currency) })} hint={t('cash.blindHint')} className="max-w-xs">
            <Input
              type="number"
              inputMode="decimal"
              min={0}
              step="any"
              placeholder="0"
              value={count.amount}
              onChange={(e) => setCount((shown) => ({ ...shown, amount: e.target.value }))}
            />
          </FormField>
        )}
        <FormField label={`${t('shop.note')} (${t('common.optional')})`} hint={`${note.length} / ${NOTE_MAX}`}>
          <TextArea maxLength={NOTE_MAX} value={note} onChange={(e) => setNote(e.target.value)} />
        </FormField>
        <div>
          <Button variant="danger" disabled={!can_close(state)} loading={close.isPending} onClick={() => void ask_close()}>
            {t('cash.close')}
          </Button>
        </div>
      </CardBody>
    </Card>
  );
}
