import { QRCodeSVG } from 'qrcode.react';
import { Avatar } from '@/components/ui';
import type { MemberCardAnswer } from '../api';

/** The class the print rules keep on paper; everything else of the page is left out. */
export const PRINTED_CARD = 'printed-member-card';

/**
 * The page printed as the card alone, at its real size: 85.6 × 54 mm, the
 * QR code 25 mm wide. Every other box of the page is hidden, and the boxes
 * holding the card lose their own spacing, so that the card fills the one
 * printed page.
 */
export const PRINT_CSS = `
@media print {
  @page { size: 85.6mm 54mm; margin: 0; }
  html, body { margin: 0 !important; padding: 0 !important; background: #fff !important; }
  body *:not(:has(.${PRINTED_CARD})):not(.${PRINTED_CARD}):not(.${PRINTED_CARD} *) { display: none !important; }
  body *:has(.${PRINTED_CARD}) {
    display: block !important; position: static !important; margin: 0 !important; padding: 0 !important; border: 0 !important;
    width: auto !important; min-width: 0 !important; height: auto !important; min-height: 0 !important;
    max-width: none !important; overflow: visible !important; box-shadow: none !important; transform: none !important;
    background: transparent !important;
  }
  .${PRINTED_CARD} { border-radius: 0 !important; box-shadow: none !important; break-inside: avoid; print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  .${PRINTED_CARD} .card-qr { width: 25mm !important; height: 25mm !important; }
}
`;

/** The member's card in credit-card size; always left to right, whatever the page's language. */
export function MemberCard({ card }: { card: MemberCardAnswer }) {
  const gym_name = card.gym.name ?? '';
  const footer = ['Tarvo', card.gym.code ?? '', ...(card.gym.phone ? [card.gym.phone] : [])].join(' · ');
  return (
    <div
      dir="ltr"
      data-testid="member-card"
      className={`${PRINTED_CARD} flex overflow-hidden rounded-xl border border-line bg-white text-start text-black`}
      style={{ width: '85.6mm', height: '54mm', boxSizing: 'border-box', padding: '3mm' }}
    >
      <div className="flex shrink-0 flex-col items-center justify-center gap-1 pe-[3mm]">
        <QRCodeSVG className="card-qr" value={card.card_token} level="M" size={96} marginSize={2} title={card.card_code ?? undefined} />
        {card.card_code && <div className="font-mono text-[9px] font-semibold tracking-wider">{card.card_code}</div>}
      </div>
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="flex items-center gap-1.5">
          {card.gym.logo ? (
            <img src={card.gym.logo} alt="" className="size-6 shrink-0 rounded object-contain" />
          ) : (
            <span aria-hidden className="flex size-6 shrink-0 items-center justify-center rounded bg-black text-xs font-bold text-white">
              {gym_name.trim().charAt(0).toUpperCase()}
            </span>
          )}
          <span className="truncate text-[11px] font-bold">{gym_name}</span>
        </div>
        <div className="mt-2 flex min-w-0 items-center gap-2">
          <Avatar src={card.photo} name={card.full_name} size={42} />
          <div className="min-w-0">
            <div className="truncate text-[12px] font-bold leading-tight">{card.full_name}</div>
            {card.member_number !== null && <div className="text-[10px]">N° {card.member_number}</div>}
            {card.checkin_code && (
              <div className="text-[10px]">
                Code <span className="font-mono font-semibold">{card.checkin_code}</span>
              </div>
            )}
          </div>
        </div>
        <div className="mt-auto truncate text-[8px] text-neutral-600" data-testid="member-card-footer">
          {footer}
        </div>
      </div>
    </div>
  );
}
