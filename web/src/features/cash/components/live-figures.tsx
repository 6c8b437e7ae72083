import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Card, CardBody } from '@/components/ui';
import { LcdAmount } from '@/components/receipts';
import { class_join } from '@/lib/class-join';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { CashFigures } from '@/lib/shop/types';

function Row({ label, amount, strong }: { label: ReactNode; amount: string; strong?: boolean }) {
  return (
    <div className={class_join('flex items-baseline justify-between gap-4 py-1.5', strong ? 'border-t border-line pt-2 font-bold text-fg' : 'text-sm text-muted')}>
      <dt>{label}</dt>
      <dd dir="ltr" className="tabular-nums text-fg">
        {amount}
      </dd>
    </div>
  );
}

/** What the open drawer should hold now, as the server counts it: the float, the cash taken by source, the cash given back. */
export function LiveFigures({ float, figures }: { float: number; figures: CashFigures }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const money = (amount: number) => format_money(amount, currency);
  return (
    <Card>
      <CardBody className="flex flex-col gap-4">
        <LcdAmount label={t('cash.expectedNow')} amount={figures.expected} currency={currency}>
          <p className="text-xs opacity-90">{t('cash.expectedSub')}</p>
        </LcdAmount>
        <dl>
          <Row label={t('cash.floatColumn')} amount={money(float)} />
          {figures.by_source.map((entry) => (
            <Row key={entry.source} label={`${t(`cash.sources.${entry.source}`)} · ${entry.count}`} amount={`+${money(entry.amount)}`} />
          ))}
          {figures.given_back > 0 && <Row label={t('cash.givenBack')} amount={money(-figures.given_back)} />}
          <Row label={t('cash.expected')} amount={money(figures.expected)} strong />
        </dl>
      </CardBody>
    </Card>
  );
}
