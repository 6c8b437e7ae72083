import { useQueryClient } from '@tanstack/react-query';
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { error_text } from '@/lib/errors';
import { play_checkin_tone, type CheckinResult } from '@/lib/checkin';
import { use_door } from '@/lib/door';
import { use_card_reader } from '@/lib/reader';
import { load_toast } from '@/lib/toast';

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** The toast after a desk card: its kind and its text. */
export function desk_card_toast(result: CheckinResult, card: string, t: Translate): { kind: 'success' | 'warning' | 'error'; text: string } {
  const name = result.member?.full_name ?? null;
  const with_name = (text: string) => (name ? `${name} · ${text}` : text);
  if (result.status === 'granted') {
    return { kind: 'success', text: name ? t('cardReader.welcome', { name }) : t('scanner.status.granted') };
  }
  if (result.status === 'already_checked_in' || result.status === 'queued') {
    return { kind: 'warning', text: with_name(result.message ?? '') };
  }
  const text = result.reason === 'member_not_found' ? t('cardReader.unknown', { card }) : (result.message ?? '');
  return { kind: 'error', text: with_name(text) };
}

/**
 * The desk's card reader: a card swiped while no screen wants it checks the
 * member in. Cards are handled one after another, in the order read.
 */
export function DeskCardReader({ gymId }: { gymId: string }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { checkin_badge } = use_door();
  // Each mount starts its own chain of cards.
  const chain = useRef<Promise<void>>(Promise.resolve());

  async function check_in(number: string) {
    let shown: ReturnType<typeof desk_card_toast>;
    try {
      const result = await checkin_badge(gymId, number, { kind: 'desk' });
      void play_checkin_tone(result.status);
      shown = desk_card_toast(result, number, t);
    } catch (error) {
      void play_checkin_tone('denied');
      shown = { kind: 'error', text: t('cardReader.failed', { card: number, error: error_text(error) }) };
    }
    const toast = await load_toast().catch(() => null);
    toast?.[shown.kind](shown.text);
    void client.invalidateQueries({ queryKey: ['attendance', gymId] });
    void client.invalidateQueries({ queryKey: ['live', gymId] });
  }

  use_card_reader(
    (number) => {
      // Each card waits for the one before; an unexpected failure must not stop the cards after it.
      chain.current = chain.current.then(() => check_in(number)).catch(() => undefined);
    },
    { fallback: true },
  );
  return null;
}
