import { useQuery } from '@tanstack/react-query';
import { AlertTriangle, Banknote, Boxes, PackageMinus, Percent, ShoppingBag, TrendingUp, Truck } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Card, CardBody, CardHeader, EmptyState, LoadError, PageHeader, PageLoader, StatGrid, StatTile, UserText } from '@/components/ui';
import { is_valid_period, preset_range, type Period } from '@/lib/periods';
import { PeriodInputs, Shares } from '@/components/finances';
import { days_until } from '@/lib/products';
import { format_date, format_money } from '@/lib/format';
import { useGym, use_gym_today } from '@/lib/gym';
import { payment_method_label } from '@/lib/i18n/labels';
import { format_quantity, format_weight, is_weighed } from '@/lib/shop/units';
import { report_query, type ReportProduct, type ShopReport } from '../api';
import { method_share_rows, staff_rows } from '../report';
import { ReportChart } from './report-chart';

function Figures({ report }: { report: ShopReport }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const money = (amount: number) => format_money(amount, currency);
  const { sales } = report;
  return (
    <>
      <StatGrid>
        <StatTile icon={Banknote} label={t('report.revenue')} value={money(sales.revenue)} hint={t('report.salesCount', { count: sales.count })} />
        <StatTile
          icon={TrendingUp}
          label={t('report.profit')}
          value={money(sales.profit)}
          hint={sales.margin === null ? t('report.noCosts') : t('report.marginHint', { margin: sales.margin })}
        />
        <StatTile icon={ShoppingBag} label={t('report.average')} value={money(sales.average)} hint={t('report.itemsSold', { count: sales.items })} />
        <StatTile icon={Percent} label={t('report.discounts')} value={money(sales.discounts)} hint={t('report.refundsHint', { amount: money(sales.refunds) })} />
      </StatGrid>
      {sales.revenue_without_cost > 0 && (
        <p className="mt-3 flex items-start gap-2 rounded-lg bg-warning/15 px-3 py-2 text-sm text-warning" role="note">
          <AlertTriangle className="mt-0.5 size-4 shrink-0" aria-hidden />
          {t('report.missingCosts', { amount: money(sales.revenue_without_cost) })}
        </p>
      )}
    </>
  );
}

function TopProducts({ report }: { report: ShopReport }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  if (report.top_products.length === 0) return <p className="py-6 text-center text-sm text-muted">{t('finances.nothing')}</p>;
  return (
    <ol className="divide-y divide-line" aria-label={t('report.topProducts')}>
      {report.top_products.map((product, index) => (
        <li key={product.product_id ?? index} className="flex items-center gap-3 py-2 text-sm">
          <span className="w-6 shrink-0 text-muted tabular-nums">{index + 1}.</span>
          <div className="min-w-0 flex-1">
            <UserText truncate className="font-medium">
              {product.name}
            </UserText>
            <span className="text-xs text-muted">{t('report.sold', { quantity: format_quantity(product.quantity, is_weighed(product)) })}</span>
          </div>
          <div className="text-end">
            <div className="font-semibold tabular-nums">{format_money(product.revenue, currency)}</div>
            <div className="text-xs text-muted tabular-nums">{product.cost_known ? format_money(product.profit, currency) : t('report.noCost')}</div>
          </div>
        </li>
      ))}
    </ol>
  );
}

function StockFigures({ report }: { report: ShopReport }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const money = (amount: number) => format_money(amount, currency);
  const { stock } = report;
  const units = stock.grams ? `${format_quantity(stock.units, false)} · ${format_weight(stock.grams)}` : format_quantity(stock.units, false);
  return (
    <StatGrid>
      <StatTile
        icon={Boxes}
        label={t('shop.kpi.valueAtCost')}
        value={money(stock.value_at_cost)}
        hint={t('shop.kpi.valueAtPrice', { value: money(stock.value_at_price) })}
      />
      <StatTile icon={Boxes} label={t('report.units')} value={units} hint={stock.without_cost > 0 ? t('report.withoutCost', { count: stock.without_cost }) : undefined} />
      <StatTile icon={Truck} label={t('report.purchases')} value={money(report.purchases.total)} hint={t('report.purchasesCount', { count: report.purchases.count })} />
      <StatTile icon={PackageMinus} label={t('report.losses')} value={money(report.losses.value)} hint={t('report.lossesHint', { count: report.losses.items })} />
    </StatGrid>
  );
}

function ProductList({ title, products, none, end }: { title: string; products: ReportProduct[]; none: string; end(product: ReportProduct): ReactNode }) {
  return (
    <Card>
      <CardHeader title={title} />
      <CardBody>
        {products.length === 0 ? (
          <p className="py-4 text-center text-sm text-muted">{none}</p>
        ) : (
          <ul className="divide-y divide-line" aria-label={title}>
            {products.map((product) => (
              <li key={product.id} className="flex items-center justify-between gap-3 py-2 text-sm">
                <div className="min-w-0">
                  <UserText truncate className="font-medium">
                    {product.name}
                  </UserText>
                  <span className="text-xs text-muted tabular-nums">{format_quantity(product.stock, is_weighed(product))}</span>
                </div>
                <div className="shrink-0">{end(product)}</div>
              </li>
            ))}
          </ul>
        )}
      </CardBody>
    </Card>
  );
}

function StockLists({ report }: { report: ShopReport }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  return (
    <div className="grid gap-4 lg:grid-cols-3">
      <ProductList
        title={t('report.toReorder')}
        products={report.stock.low}
        none={t('report.nothingLow')}
        end={(product) =>
          product.stock <= 0 ? (
            <Badge tone="danger">{t('shop.outOfStock')}</Badge>
          ) : (
            <Badge tone="warning">
              {is_weighed(product) ? t('shop.leftWeight', { weight: format_weight(product.stock) }) : t('shop.left', { count: product.stock })}
            </Badge>
          )
        }
      />
      <ProductList
        title={t('report.expiring')}
        products={report.stock.expiring}
        none={t('report.nothingExpiring')}
        end={(product) =>
          product.expires_on && days_until(product.expires_on) < 0 ? (
            <Badge tone="danger">{t('shop.expired')}</Badge>
          ) : (
            <Badge tone="warning">{format_date(product.expires_on)}</Badge>
          )
        }
      />
      <ProductList
        title={t('report.slow')}
        products={report.stock.slow}
        none={t('report.nothingSlow')}
        end={(product) => <span className="font-semibold tabular-nums">{format_money(product.value ?? 0, currency)}</span>}
      />
    </div>
  );
}

function Report({ report }: { report: ShopReport }) {
  const { t } = useTranslation();
  const methods = method_share_rows(report, (method) => payment_method_label(t, method));
  return (
    <div className="flex flex-col gap-6">
      <Figures report={report} />
      <Card>
        <CardHeader title={t('report.overTime')} />
        <CardBody>
          <ReportChart chart={report.chart} />
        </CardBody>
      </Card>
      <div className="grid gap-4 lg:grid-cols-2">
        <Card>
          <CardHeader title={t('report.byStaff')} />
          <CardBody>
            <Shares rows={staff_rows(report)} total={report.sales.revenue} />
          </CardBody>
        </Card>
        <Card>
          <CardHeader title={t('finances.byMethod')} />
          <CardBody>
            <Shares rows={methods.rows} total={methods.total} />
          </CardBody>
        </Card>
      </div>
      <Card>
        <CardHeader title={t('report.topProducts')} />
        <CardBody>
          <TopProducts report={report} />
        </CardBody>
      </Card>
      <section className="flex flex-col gap-4" aria-labelledby="shop-report-stock">
        <h2 id="shop-report-stock" className="text-lg font-semibold text-fg">
          {t('report.stockToday')}
        </h2>
        <StockFigures report={report} />
        <StockLists report={report} />
      </section>
    </div>
  );
}

/** The shop over a period: sales, profit, who sold and how it was paid, best sellers; and the stock of today. */
export default function ShopReportPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const today = use_gym_today();
  const [period, setPeriod] = useState<Period>(() => preset_range('thisMonth', today));
  const valid = is_valid_period(period);
  const report = useQuery(report_query(gymId, period));

  let content;
  if (!valid) content = <EmptyState title={t('finances.pickPeriod')} />;
  else if (report.isPending) content = <PageLoader />;
  else if (report.isError) content = <LoadError error={report.error} onRetry={() => void report.refetch()} />;
  else content = <Report report={report.data} />;

  return (
    <>
      <PageHeader title={t('report.title')} description={t('report.description')} />
      <PeriodInputs className="mb-6" value={period} onChange={setPeriod} />
      {content}
    </>
  );
}
