import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, Spinner, UserText } from '@/components/ui';
import { membership_body, membership_defaults, next_start_day, type MembershipValues } from '@/lib/members';
import { MembershipForm } from '@/components/members';
import { plans_query, type Plan } from '@/lib/plans';
import { field_errors } from '@/lib/api/error';
import { error_text } from '@/lib/errors';
import { format_date } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { approve_request, requester_name, type SubscriptionRequest } from '../api';

const FORM_FIELDS = ['plan_id', 'group_id', 'start_date', 'duration_days', 'end_date', 'sessions_total', 'price', 'amount_paid', 'payment_method', 'notes'];

/** Where the membership starts: the day after a renewing member's current membership, else the form's default (today). */
export function approval_start(request: SubscriptionRequest): string | undefined {
  return next_start_day(request.member?.current_membership?.end_date) ?? undefined;
}

/**
 * The sale form as the approval opens: the requested plan's terms (from the
 * gym's plan list, which knows a session pack's sessions; from the request
 * itself when the plan is not in the list), or no plan.
 */
export function approval_defaults(request: SubscriptionRequest, plans: Plan[] | undefined): MembershipValues {
  const start = approval_start(request);
  const asked = request.plan;
  const plan = asked ? plans?.find((p) => String(p.id) === String(asked.id)) : undefined;
  if (!asked || plan) return membership_defaults(plan ?? null, start);
  const price = String(asked.price);
  return { ...membership_defaults(null, start), plan_id: String(asked.id), duration_days: String(asked.duration_days), price, amount_paid: price };
}

type ApproveFormProps = {
  initial: MembershipValues;
  /** The current membership's last day, for a renewal. */
  currentEnd: string | undefined;
  errors: Record<string, string>;
  busy: boolean;
  onSubmit(values: MembershipValues): void;
  onClose(): void;
};

function ApproveForm({ initial, currentEnd, errors, busy, onSubmit, onClose }: ApproveFormProps) {
  const { t } = useTranslation();
  const [values, setValues] = useState(initial);
  return (
    <form
      id="approve-request"
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        if (!busy) onSubmit(values);
      }}
    >
      <MembershipForm
        value={values}
        onChange={setValues}
        errors={errors}
        startHint={currentEnd ? t('requests.renewalStartHint', { date: format_date(currentEnd, { dateStyle: 'long' }) }) : undefined}
      />
      <div className="mt-6 flex justify-end gap-2">
        <Button variant="outline" disabled={busy} onClick={onClose}>
          {t('common.cancel')}
        </Button>
        <Button type="submit" variant="success" loading={busy}>
          {t('requests.confirmApprove')}
        </Button>
      </div>
    </form>
  );
}

/** Sells the membership agreed at the desk for a request, which makes the user an active member. */
export function ApproveDialog({ request, onClose }: { request: SubscriptionRequest; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const plans = useQuery(plans_query(gymId));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const name = requester_name(request);
  const approve = useMutation({
    mutationFn: (values: MembershipValues) => approve_request(gymId, request.id, membership_body(values)),
    onMutate: () => setErrors({}),
    onSuccess: () => {
      toast.success(t('requests.approvedToast', { name }));
      for (const key of ['requests', 'members', 'stats']) void client.invalidateQueries({ queryKey: [key, gymId] });
      onClose();
    },
    onError: (error) => {
      const placed = Object.fromEntries(Object.entries(field_errors(error)).filter(([field]) => FORM_FIELDS.includes(field)));
      if (Object.keys(placed).length === 0) toast.error(<UserText>{error_text(error)}</UserText>);
      setErrors(placed);
    },
  });
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !approve.isPending && onClose()}
      title={t('requests.approveTitle', { name })}
      description={t('requests.approveDescription')}
      size="lg"
    >
      {plans.isPending ? (
        <div className="flex justify-center py-6" role="status">
          <Spinner />
        </div>
      ) : (
        <ApproveForm
          initial={approval_defaults(request, plans.data)}
          currentEnd={request.member?.current_membership?.end_date}
          errors={errors}
          busy={approve.isPending}
          onSubmit={(values) => approve.mutate(values)}
          onClose={onClose}
        />
      )}
    </Dialog>
  );
}
