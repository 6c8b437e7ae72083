import { useQueryClient } from '@tanstack/react-query';
import { ArrowLeft, ClipboardCopy, FileDown, RefreshCw, RotateCcw } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Navigate, useLocation, useNavigate } from 'react-router';
import { toast } from 'sonner';
import { Button, Card, CardBody, CardHeader, Dialog, LanguageSwitch, Spinner, ThemeSwitch, UserText } from '@/components/ui';
import { useAuth } from '@/lib/auth/auth-provider';
import { is_desktop, shell_invoke } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { report_text, save_report } from '../report';
import { make_run_context, use_check_run, type GroupState } from '../run';
import type { CheckAction, CheckResult } from '../types';
import { toast_action_error } from '@/components/diag';
import { CheckResultItem } from './check-result-item';

type Pending = { result: CheckResult; action: CheckAction; index: number };

function Summary({ running, groups }: { running: boolean; groups: GroupState[] }) {
  const { t } = useTranslation();
  const all = groups.flatMap((group) => group.results);
  const problems = all.filter((result) => result.level === 'problem').length;
  const warnings = all.filter((result) => result.level === 'warn').length;
  let heading: string;
  if (running) heading = t('troubleshoot.checking');
  else if (problems > 0) heading = t('troubleshoot.problems', { count: problems });
  else if (warnings > 0) heading = t('troubleshoot.warnings', { count: warnings });
  else heading = t('troubleshoot.allGood');
  return (
    <Card>
      <CardBody className="flex items-center gap-3" role="status">
        {running && <Spinner className="size-5" />}
        <div>
          <p className="text-lg font-semibold text-fg">{heading}</p>
          <p className="text-sm text-muted">{!running && (problems > 0 || warnings > 0) ? t('troubleshoot.followSteps') : t('troubleshoot.intro')}</p>
        </div>
      </CardBody>
    </Card>
  );
}

/**
 * Checks this PC, the gym server, the gates, the fingerprint terminals and
 * the receipt printer; explains each problem with steps to follow, offers
 * the repairs this PC can make, and saves or copies a report for support.
 * Works without a signed-in user (the sign-in itself may be what fails).
 */
export default function TroubleshootPage() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const client = useQueryClient();
  const auth = useAuth();
  const signed_in = auth.user !== null;
  const [busy, setBusy] = useState<{ id: string; index: number } | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [saving, setSaving] = useState(false);

  const make_context = useCallback(
    () =>
      make_run_context({
        signed_in,
        gyms: signed_in ? auth.gyms.map((entry) => ({ id: String(entry.gym.id), name: entry.gym.name, devices: entry.abilities.includes('manage_gym') })) : [],
        client,
      }),
    [signed_in, auth.gyms, client],
  );
  const { state, run } = use_check_run(make_context);
  const user_key = auth.isLoading ? null : String(auth.user?.id ?? '');

  useEffect(() => {
    if (user_key !== null && is_desktop) void run();
  }, [user_key, i18n.language, run]);

  function back() {
    if (location.key !== 'default') navigate(-1);
    else navigate('/');
  }

  async function perform(result: CheckResult, action: CheckAction, index: number) {
    setBusy({ id: result.id, index });
    try {
      await action.run();
      toast.success(t(action.repair ? 'troubleshoot.repaired' : 'troubleshoot.done'));
      if (action.repair) void run();
    } catch (error) {
      toast_action_error(error);
    } finally {
      setBusy(null);
    }
  }

  function start(result: CheckResult, action: CheckAction, index: number) {
    if (action.confirm) setPending({ result, action, index });
    else void perform(result, action, index);
  }

  const report = () => report_text({ groups: state.groups, snapshot: state.snapshot });

  async function save() {
    setSaving(true);
    try {
      const path = await save_report(report());
      toast.success(t('troubleshoot.support.saved', { path }));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setSaving(false);
    }
  }

  async function copy() {
    try {
      await navigator.clipboard.writeText(report());
      toast.success(t('troubleshoot.support.copied'));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    }
  }

  function restart_program() {
    shell_invoke('plugin:process|restart').catch((error: unknown) => toast.error(<UserText>{error_text(error)}</UserText>));
  }

  if (!is_desktop) return <Navigate to="/" replace />;

  const shown = state.groups.filter((group) => group.running || group.results.length > 0 || group.error);

  return (
    <div className="min-h-screen bg-bg">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-3">
        <Button variant="ghost" size="icon" onClick={back} aria-label={t('troubleshoot.back')} title={t('troubleshoot.back')}>
          <ArrowLeft className="size-5 rtl:rotate-180" aria-hidden />
        </Button>
        <h1 className="flex-1 text-xl font-bold text-fg">{t('troubleshoot.title')}</h1>
        <LanguageSwitch persist={signed_in} />
        <ThemeSwitch />
        <Button variant="outline" size="sm" disabled={state.running} onClick={() => void run()}>
          <RefreshCw className="size-4" aria-hidden />
          {t('troubleshoot.runAgain')}
        </Button>
      </header>

      <main className="mx-auto flex max-w-3xl flex-col gap-4 px-4 py-6">
        <Summary running={state.running} groups={state.groups} />

        {shown.map((group) => (
          <Card key={group.id} aria-labelledby={`group-${group.id}`}>
            <CardHeader title={<span id={`group-${group.id}`}>{group.title}</span>} action={group.running ? <Spinner className="size-4" /> : undefined} />
            <CardBody className="py-1">
              {group.error && (
                <p className="py-3 text-sm text-danger">
                  <UserText>{group.error}</UserText>
                </p>
              )}
              {group.results.length > 0 && (
                <ul className="divide-y divide-line">
                  {group.results.map((result) => (
                    <CheckResultItem
                      key={result.id}
                      result={result}
                      busy={busy?.id === result.id ? busy.index : null}
                      onAction={(action, index) => start(result, action, index)}
                    />
                  ))}
                </ul>
              )}
            </CardBody>
          </Card>
        ))}

        <Card>
          <CardHeader title={t('troubleshoot.support.title')} description={t('troubleshoot.support.hint')} />
          <CardBody className="flex flex-wrap gap-2">
            <Button variant="outline" loading={saving} disabled={state.running} onClick={() => void save()}>
              {!saving && <FileDown className="size-4" aria-hidden />}
              {t('troubleshoot.support.save')}
            </Button>
            <Button variant="outline" disabled={state.running} onClick={() => void copy()}>
              <ClipboardCopy className="size-4" aria-hidden />
              {t('troubleshoot.support.copy')}
            </Button>
            {signed_in && (
              <Button variant="outline" onClick={restart_program}>
                <RotateCcw className="size-4" aria-hidden />
                {t('troubleshoot.restartApp')}
              </Button>
            )}
          </CardBody>
        </Card>
      </main>

      <Dialog
        open={pending !== null}
        onOpenChange={(open) => !open && setPending(null)}
        title={pending?.action.label ?? ''}
        size="sm"
        footer={
          <>
            <Button variant="outline" onClick={() => setPending(null)}>
              {t('common.cancel')}
            </Button>
            <Button
              onClick={() => {
                const chosen = pending;
                setPending(null);
                if (chosen) void perform(chosen.result, chosen.action, chosen.index);
              }}
            >
              {t('troubleshoot.continue')}
            </Button>
          </>
        }
      >
        <p className="text-sm text-fg">
          <UserText>{pending?.action.confirm}</UserText>
        </p>
      </Dialog>
    </div>
  );
}
