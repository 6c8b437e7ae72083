import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Plus, Star, Ticket } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Button, Card, CardBody, EmptyState, LoadError, PageHeader, PageLoader, Switch, UserText } from '@/components/ui';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { delete_plan, plans_query, toggle_plan } from '@/lib/plans/api';
import { sport_label } from '@/lib/plans/sports';
import type { Plan } from '@/lib/plans/types';
import { failure_toast } from './failure';
import { PlanDialog } from './plan-dialog';
import { PlanTabs } from '@/components/plans/plan-tabs';
import { EditDeleteButtons } from './row-actions';
import { SectionsCard } from './sections-card';
import { SectionsLine } from '@/components/plans/sections-picker';

function PlanCard({ plan, currency, onEdit }: { plan: Plan; currency: string; onEdit(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const title_id = `plan-${plan.id}`;
  const toggle = useMutation({
    mutationFn: () => toggle_plan(gymId, plan.id),
    onSuccess: () => client.invalidateQueries({ queryKey: ['plans', gymId] }),
    onError: failure_toast,
  });
  const remove = {
    question: t('plans.deleteConfirm'),
    run: () => delete_plan(gymId, plan.id),
    after: () => client.invalidateQueries({ queryKey: ['plans', gymId] }),
  };

  return (
    <Card role="article" className="flex flex-col" aria-labelledby={title_id}>
      <CardBody className="flex flex-1 flex-col gap-3">
        <div className="flex items-start justify-between gap-3">
          <h2 id={title_id} className="flex min-w-0 items-center gap-1.5 text-base font-semibold text-fg">
            {plan.is_featured && <Star className="size-4 shrink-0 fill-warning text-warning" aria-hidden />}
            <UserText>{plan.name}</UserText>
          </h2>
          {!plan.is_active && <Badge>{t('plans.inactive')}</Badge>}
        </div>
        <p className="text-2xl font-bold text-fg">{format_money(plan.price, currency)}</p>
        <div className="flex flex-wrap gap-1.5">
          {plan.sport && <Badge tone="primary">{sport_label(plan.sport)}</Badge>}
          <Badge tone="neutral">{t('terms.days', { count: plan.duration_days })}</Badge>
          {plan.sessions_limit !== null ? (
            <Badge tone="info">{t('terms.sessions', { count: plan.sessions_limit })}</Badge>
          ) : (
            <Badge tone="neutral">{t('plans.unlimited')}</Badge>
          )}
        </div>
        <SectionsLine sections={plan.sections} />
        {plan.description && (
          <p className="text-sm text-muted">
            <UserText>{plan.description}</UserText>
          </p>
        )}
        {plan.features.length > 0 && (
          <ul className="flex flex-col gap-0.5 text-sm text-fg">
            {plan.features.map((feature, i) => (
              <li key={i}>
                {'• '}
                <UserText>{feature}</UserText>
              </li>
            ))}
          </ul>
        )}
        <div className="mt-auto flex items-center gap-2 border-t border-line pt-3">
          <Switch className="flex-1" checked={plan.is_active} disabled={toggle.isPending} onCheckedChange={() => toggle.mutate()} label={t('plans.visibleInApp')} />
          <EditDeleteButtons onEdit={onEdit} remove={remove} />
        </div>
      </CardBody>
    </Card>
  );
}

/** The gym's plans with its sections above them. */
export default function PlansPage() {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const plans = useQuery(plans_query(gymId));
  const [editing, setEditing] = useState<Plan | 'new' | null>(null);

  let content;
  if (plans.isPending) content = <PageLoader />;
  else if (plans.isError) content = <LoadError error={plans.error} onRetry={() => void plans.refetch()} />;
  else if (plans.data.length === 0) content = <EmptyState icon={Ticket} title={t('plans.empty')} description={t('plans.emptyHint')} />;
  else
    content = (
      <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3">
        {plans.data.map((plan) => (
          <PlanCard key={plan.id} plan={plan} currency={currency} onEdit={() => setEditing(plan)} />
        ))}
      </div>
    );

  return (
    <>
      <PlanTabs />
      <PageHeader
        title={t('plans.title')}
        description={t('plans.description')}
        actions={
          <Button onClick={() => setEditing('new')}>
            <Plus className="size-4" aria-hidden />
            {t('plans.add')}
          </Button>
        }
      />
      <SectionsCard />
      {content}
      {editing && <PlanDialog plan={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />}
    </>
  );
}
