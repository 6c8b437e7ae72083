import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, FormField, Input, UserSentence, UserText } from '@/components/ui';
import { useGym } from '@/lib/gym';
import { one_of } from '@/lib/i18n';
import { count_unsent } from '@/lib/session-data';
import {
  fetch_move_state,
  finish_move,
  move_error_text,
  move_in,
  move_progress,
  MOVE_STAGES,
  type MoveErrorText,
  type MoveResult,
  type MoveState,
} from '@/lib/gym-server/move';
import { gym_pc_settings } from '@/lib/gym-server/settings';

const PENDING_LOOK_MS = 5000;

/** What this PC has not sent yet, looked at again every few seconds. */
function useUnsentCount(): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    let live = true;
    const look = () => void count_unsent().then((n) => live && setCount(n));
    look();
    const timer = setInterval(look, PENDING_LOOK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  return count;
}

function format_time(text: string, language: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return new Intl.DateTimeFormat(language, { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

function ErrorLine({ error }: { error: MoveErrorText }) {
  return (
    <div role="alert" className="text-sm text-danger">
      <UserText className="block">{error.text}</UserText>
      {error.detail && (
        <UserText dir="ltr" className="mt-1 block break-words font-mono text-xs text-muted">
          {error.detail}
        </UserText>
      )}
    </div>
  );
}

/** Moves the open gym from the hosted service onto this PC's server. */
export function MoveCard() {
  const { t, i18n } = useTranslation();
  const { gym, gymId } = useGym();
  const progress = move_progress.use((s) => s.progress);
  // A step the shell names that this page has no text for shows nothing.
  const stage = one_of(MOVE_STAGES, progress?.stage);
  const unsent = useUnsentCount();
  const [earlier, setEarlier] = useState<MoveState | null>(null);
  const [result, setResult] = useState<MoveResult | null>(null);
  const [copying, setCopying] = useState(false);
  const [finishing, setFinishing] = useState(false);
  const [password, setPassword] = useState('');
  const [error, setError] = useState<MoveErrorText | null>(null);

  useEffect(() => {
    let live = true;
    void fetch_move_state().then((state) => live && setEarlier(state));
    return () => {
      live = false;
    };
  }, []);

  const copied_earlier = earlier && String(earlier.gymId) === gymId && earlier.state === 'copied' ? earlier : null;

  async function copy() {
    setCopying(true);
    setError(null);
    try {
      const copied = await move_in(gymId);
      setResult(copied);
      setEarlier(copied.state);
    } catch (failure) {
      setError(move_error_text(failure));
    } finally {
      setCopying(false);
    }
  }

  async function finish() {
    if (!result) return;
    setFinishing(true);
    setError(null);
    try {
      await finish_move(gymId, result, password, (text) => toast.warning(text));
    } catch (failure) {
      setError(move_error_text(failure));
    } finally {
      setFinishing(false);
    }
  }

  const counts = result?.counts ?? {};
  const count = (name: string) => Number(counts[name] ?? 0) || 0;

  return (
    <section className="flex flex-col gap-3 rounded-lg border border-line p-3" data-testid="move-card" aria-labelledby="move-card-title">
      <div>
        <h4 id="move-card-title" className="text-sm font-semibold text-fg">
          {t('gymServer.move.title')}
        </h4>
        <p className="mt-0.5 text-xs text-muted">
          <UserSentence text={([mark]) => t('gymServer.move.hint', { gym: mark })} values={[gym.name]} />
        </p>
      </div>
      {copied_earlier && !result && (
        <p className="text-sm text-muted">{t('gymServer.move.copiedEarlier', { time: format_time(copied_earlier.copiedAt, i18n.language) })}</p>
      )}
      {unsent > 0 && (
        <p role="status" className="text-sm text-warning">
          {t('gymServer.move.pending', { count: unsent })}
        </p>
      )}
      {!result && (
        <div className="flex flex-wrap items-center gap-2">
          <Button variant="outline" disabled={unsent > 0} loading={copying} onClick={() => void copy()}>
            {copied_earlier ? t('gymServer.move.copyAgain') : t('gymServer.move.copy')}
          </Button>
          {progress && stage && (
            <span className="text-xs text-muted" aria-live="polite">
              {t(`gymServer.move.stage.${stage}`, { done: progress.done, total: progress.total })}
            </span>
          )}
        </div>
      )}
      {result && (
        <form
          className="flex flex-col gap-3"
          onSubmit={(event) => {
            event.preventDefault();
            if (password) void finish();
          }}
        >
          <p role="status" className="text-sm text-success">
            {t('gymServer.move.copied', {
              members: count('gym_members'),
              memberships: count('memberships'),
              visits: count('gym_checkins'),
              payments: count('payment_records'),
              files: result.files ?? 0,
            })}
          </p>
          <p className="text-sm text-warning">{t('gymServer.move.finishHint')}</p>
          {!gym_pc_settings.get().hostname && <p className="text-sm text-muted">{t('gymServer.move.noAddress')}</p>}
          <FormField label={t('gymServer.move.password')}>
            <Input type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
          </FormField>
          <div className="flex flex-wrap gap-2">
            <Button type="submit" variant="danger" disabled={!password} loading={finishing}>
              {t('gymServer.move.finish')}
            </Button>
            <Button
              variant="ghost"
              disabled={finishing}
              onClick={() => {
                setResult(null);
                setPassword('');
              }}
            >
              {t('gymServer.move.later')}
            </Button>
          </div>
        </form>
      )}
      {error && <ErrorLine error={error} />}
    </section>
  );
}
