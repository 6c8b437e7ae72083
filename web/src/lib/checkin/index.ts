export type * from './types';

/** The member a check-in is asked for by hand or by face. */
export type MemberRef = { id: string; full_name: string };

/** Where a card was read: the desk's own reader, or a gate's. */
export type BadgeSource = { kind: 'desk' } | { kind: 'badge'; gateId: string; sectionId?: string | null };

export { play_checkin_tone } from './tones';
export { CHECKIN_TONE_CLASS, checkin_error_message, checkin_result_message, type CheckinMessage, type CheckinTone } from './result-message';
