import { AlertTriangle, CheckCircle2, Info, ShieldCheck, XCircle, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button, UserText } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import type { CheckAction, CheckLevel, CheckResult } from '../types';

const LOOK: Record<CheckLevel, { icon: LucideIcon; tone: string }> = {
  ok: { icon: CheckCircle2, tone: 'text-success' },
  info: { icon: Info, tone: 'text-info' },
  warn: { icon: AlertTriangle, tone: 'text-warning' },
  problem: { icon: XCircle, tone: 'text-danger' },
};

type Props = {
  result: CheckResult;
  /** The index of the action of this result that is running, or null. */
  busy: number | null;
  onAction(action: CheckAction, index: number): void;
};

/** One finding: what was checked, what it means, the steps to follow and the repairs offered. */
export function CheckResultItem({ result, busy, onAction }: Props) {
  const { t } = useTranslation();
  const { icon: Icon, tone } = LOOK[result.level];
  const trouble = result.level !== 'ok';
  const steps = result.steps ?? [];
  const actions = result.actions ?? [];
  return (
    <li className="flex gap-3 py-3" data-level={result.level}>
      <Icon className={class_join('mt-0.5 size-5 shrink-0', tone)} aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <div>
          <p className="font-semibold text-fg">
            <UserText>{result.title}</UserText>
          </p>
          <p className="text-sm text-muted">
            <UserText>{result.message}</UserText>
          </p>
        </div>
        {trouble && steps.length > 0 && (
          <ol className="list-decimal space-y-1 ps-5 text-sm text-fg">
            {steps.map((step, index) => (
              <li key={index}>
                <UserText>{step}</UserText>
              </li>
            ))}
          </ol>
        )}
        {actions.length > 0 && (
          <div className="flex flex-wrap gap-2">
            {actions.map((action, index) => (
              <Button
                key={`${action.label}-${index}`}
                variant={trouble ? 'primary' : 'outline'}
                size="sm"
                loading={busy === index}
                disabled={busy !== null && busy !== index}
                onClick={() => onAction(action, index)}
              >
                {action.admin && busy !== index && <ShieldCheck className="size-4" aria-hidden />}
                {action.label}
              </Button>
            ))}
          </div>
        )}
        {trouble && result.detail && (
          <details className="text-xs text-muted">
            <summary className="cursor-pointer select-none">{t('troubleshoot.details')}</summary>
            <pre className="mt-1 whitespace-pre-wrap break-all font-mono" dir="ltr">
              {result.detail}
            </pre>
          </details>
        )}
      </div>
    </li>
  );
}
