import type { LiveEvent } from './types';

/** How long the newest arrival stays large on the screen. */
export const HERO_MS = 60_000;

export type Tone = 'success' | 'warning' | 'danger';

/** Someone the desk should look at: refused, unknown, owing money, or without a running membership. */
export function needs_attention(event: LiveEvent): boolean {
  if (event.drop_in) return false;
  if (event.status !== 'granted' || !event.member) return true;
  return event.member.balance_due > 0 || event.member.membership.state !== 'active';
}

export function event_tone(event: LiveEvent): Tone {
  if (event.status === 'denied') return 'danger';
  return needs_attention(event) ? 'warning' : 'success';
}

/** The key of the hero's label. */
export function event_label(event: LiveEvent): string {
  if (event.status === 'denied') return 'live.refused';
  if (event.status === 'unknown_user' || (!event.member && !event.drop_in)) return 'live.notLinked';
  return needs_attention(event) ? 'live.letInCheck' : 'live.welcome';
}

/** The check-in tone for a new arrival. */
export function sound_status(event: LiveEvent): 'granted' | 'already_checked_in' | 'denied' {
  if (event.status !== 'granted') return 'denied';
  return needs_attention(event) ? 'already_checked_in' : 'granted';
}

/** How long the hero still shows, ms from now (0 when its minute is over). */
export function hero_remaining(event: LiveEvent | null | undefined, now = Date.now()): number {
  if (!event) return 0;
  const at = Date.parse(event.at);
  if (!Number.isFinite(at)) return 0;
  return Math.max(0, Math.min(HERO_MS, at + HERO_MS - now));
}

/** The name shown for an event. */
export function event_name(event: LiveEvent, guest: string): string {
  if (event.drop_in) return event.drop_in.name || guest;
  if (event.member) return event.member.full_name;
  if (event.device_user_name) return event.device_user_name;
  return event.pin ? `#${event.pin}` : guest;
}

const ARABIC_INDIC_ZERO = 0x0660;
const EXTENDED_ARABIC_INDIC_ZERO = 0x06f0;

/** A typed code as Western digits: Arabic-Indic digits are read as their digit, other characters dropped, at most four. */
export function code_digits(text: string): string {
  let out = '';
  for (const char of text) {
    const c = char.codePointAt(0) ?? 0;
    if (c >= 0x30 && c <= 0x39) out += char;
    else if (c >= ARABIC_INDIC_ZERO && c <= ARABIC_INDIC_ZERO + 9) out += String(c - ARABIC_INDIC_ZERO);
    else if (c >= EXTENDED_ARABIC_INDIC_ZERO && c <= EXTENDED_ARABIC_INDIC_ZERO + 9) out += String(c - EXTENDED_ARABIC_INDIC_ZERO);
    if (out.length === 4) break;
  }
  return out;
}
