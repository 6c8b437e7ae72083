import type { TFunction } from 'i18next';
import type { CheckinResult } from './types';

/** How a check-in line looks at the door. */
export type CheckinTone = 'success' | 'warning' | 'danger' | 'info';
export type CheckinMessage = { text: string; tone: CheckinTone };

/** The border, background and text colour of each tone. */
export const CHECKIN_TONE_CLASS: Record<CheckinTone, string> = {
  success: 'border-success/60 bg-success/10 text-success',
  warning: 'border-warning/60 bg-warning/10 text-warning',
  danger: 'border-danger/60 bg-danger/10 text-danger',
  info: 'border-info/60 bg-info/10 text-info',
};

/**
 * The line a check-in result shows at the door, whatever identified the
 * member (code, card or face): a welcome when let in, the offline queue's
 * warning, else the refusal, after the member's name when there is one.
 * `unknown_text` replaces the server's text when no member matched.
 */
export function checkin_result_message(t: TFunction, result: CheckinResult, name: string | null, unknown_text?: string): CheckinMessage {
  if (result.status === 'granted') {
    return { text: name ? t('live.codeWelcome', { name }) : t('live.welcome'), tone: 'success' };
  }
  if (result.status === 'queued') return { text: result.message, tone: 'warning' };
  const text = result.reason === 'member_not_found' && unknown_text !== undefined ? unknown_text : result.message;
  return { text: name ? `${name} · ${text}` : text, tone: result.status === 'denied' ? 'danger' : 'info' };
}

/** The line a failed check-in request shows: too many tries, or a plain error. */
export function checkin_error_message(t: TFunction, error: unknown): CheckinMessage {
  const status = (error as { status?: unknown } | null)?.status;
  return { text: status === 429 ? t('live.codeTooMany') : t('live.codeError'), tone: 'danger' };
}
