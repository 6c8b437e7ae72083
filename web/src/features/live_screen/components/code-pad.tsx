import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui';
import { CHECKIN_TONE_CLASS, checkin_error_message, checkin_result_message, play_checkin_tone, type CheckinMessage, type CheckinResult } from '@/lib/checkin';
import { use_door } from '@/lib/door';
import { use_card_reader } from '@/lib/reader';
import { class_join } from '@/lib/class-join';
import { code_guard } from '../code-guard';
import { code_digits } from '../rules';

const MESSAGE_MS = 6_000;
const CODE_LENGTH = 4;

type CodePadProps = {
  gymId: string;
  sound: boolean;
  /** Reloads the live list after someone is let in. */
  onGranted(): void;
};

/**
 * The four boxes members type their check-in code into, and the desk's card
 * reader while the page shows. Offline the server cannot slow down someone
 * guessing codes, so the pad itself pauses after a run of unknown codes.
 */
export function CodePad({ gymId, sound, onGranted }: CodePadProps) {
  const { t } = useTranslation();
  const { checkin_badge, checkin_code } = use_door();
  const id = useId();
  const input = useRef<HTMLInputElement>(null);
  const guard = useRef(code_guard());
  const [code, set_code] = useState('');
  const [busy, set_busy] = useState(false);
  const [message, set_message] = useState<CheckinMessage | null>(null);

  useEffect(() => {
    if (!message) return;
    const timer = window.setTimeout(() => set_message(null), MESSAGE_MS);
    return () => window.clearTimeout(timer);
  }, [message]);

  const tone = (status: string) => {
    if (sound) void play_checkin_tone(status).catch(() => undefined);
  };

  const finish = (next: CheckinMessage) => {
    set_message(next);
    set_code('');
    set_busy(false);
    window.setTimeout(() => input.current?.focus(), 0);
  };

  const show_result = (result: CheckinResult, unknown_text: string) => {
    if (result.status === 'granted') onGranted();
    tone(result.status);
    finish(checkin_result_message(t, result, result.member?.full_name ?? null, unknown_text));
  };

  const show_error = (error: unknown) => {
    tone('denied');
    finish(checkin_error_message(t, error));
  };

  const send_code = async (digits: string) => {
    if (busy) return;
    if (digits.length < CODE_LENGTH) {
      set_message({ text: t('live.codeIncomplete'), tone: 'warning' });
      input.current?.focus();
      return;
    }
    if (guard.current.wait() > 0) {
      tone('denied');
      return finish({ text: t('live.codeTooMany'), tone: 'danger' });
    }
    set_busy(true);
    try {
      const result = await checkin_code(gymId, digits);
      // Only this PC's own decisions lack the server's limit on guesses.
      if (result.reason === 'member_not_found') {
        if (result.offline) guard.current.unknown();
      } else if (result.member) guard.current.known();
      show_result(result, t('live.codeUnknown'));
    } catch (error) {
      show_error(error);
    }
  };

  use_card_reader((card) => {
    if (busy) return;
    set_busy(true);
    checkin_badge(gymId, card, { kind: 'desk' }).then(
      (result) => show_result(result, t('cardReader.unknown', { card })),
      (error) => show_error(error),
    );
  });

  const on_change = (text: string) => {
    const digits = code_digits(text);
    set_code(digits);
    if (digits.length === CODE_LENGTH) void send_code(digits);
  };

  const on_submit = (event: FormEvent) => {
    event.preventDefault();
    void send_code(code);
  };

  return (
    <form onSubmit={on_submit} className="flex flex-col items-center gap-3 rounded-2xl border border-line bg-surface p-4" noValidate>
      <label htmlFor={id} className="text-sm font-semibold text-fg">
        {t('methods.code')}
      </label>
      <div className="relative">
        <div className="flex gap-2" dir="ltr" aria-hidden>
          {Array.from({ length: CODE_LENGTH }, (_, k) => (
            <span key={k} className="flex h-14 w-12 items-center justify-center rounded-xl border-2 border-line bg-bg text-2xl font-bold text-fg">
              {code[k] ? '•' : ''}
            </span>
          ))}
        </div>
        <input
          id={id}
          ref={input}
          value={code}
          onChange={(event) => on_change(event.target.value)}
          inputMode="numeric"
          autoComplete="off"
          disabled={busy}
          className="absolute inset-0 h-full w-full cursor-text opacity-0"
        />
      </div>
      <Button type="submit" size="sm" loading={busy}>
        {t('live.codeSubmit')}
      </Button>
      <div aria-live="polite" className="min-h-10 w-full">
        {message && <p className={class_join('rounded-lg border px-3 py-2 text-center text-sm font-semibold', CHECKIN_TONE_CLASS[message.tone])}>{message.text}</p>}
      </div>
    </form>
  );
}
