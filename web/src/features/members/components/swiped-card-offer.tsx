import { CreditCard } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, UserText } from '@/components/ui';
import { box_state, c3_state } from '@/lib/gates';
import { SWIPE_OFFER_MS, swipe_offer } from '../member-edit';

type SwipedCardOfferProps = {
  /** The card number the field holds now. */
  value: string;
  onUse(card: string): void;
};

/**
 * "Use the card just swiped": the newest card seen at a C3 panel or a web
 * box in the last 5 minutes, when it is not the card already in the field.
 */
export function SwipedCardOffer({ value, onUse }: SwipedCardOfferProps) {
  const { t } = useTranslation();
  const c3 = c3_state.use((s) => s.last);
  const box = box_state.use((s) => s.last);
  const [, setTick] = useState(0);
  const offer = swipe_offer([c3, box], value, Date.now());

  // The offer goes away by itself once the swipe is 5 minutes old.
  const expires_at = offer ? offer.at + SWIPE_OFFER_MS : null;
  useEffect(() => {
    if (expires_at === null) return;
    const timer = window.setTimeout(() => setTick((n) => n + 1), Math.max(0, expires_at - Date.now()) + 50);
    return () => window.clearTimeout(timer);
  }, [expires_at]);

  if (!offer) return null;
  return (
    <Button variant="outline" size="sm" className="self-start" onClick={() => onUse(offer.card.replace(/\D/g, '').slice(0, 20))}>
      <CreditCard className="size-4" aria-hidden />
      <span>
        {t('members.useSwipedCard', { card: offer.card })}
        {offer.member && (
          <>
            {' · '}
            <UserText>{offer.member}</UserText>
          </>
        )}
      </span>
    </Button>
  );
}
