import { describe, expect, it } from 'vitest';
import i18n from '@/lib/i18n';
import { checkin_result } from '@/testing/fixtures';
import { checkin_error_message, checkin_result_message } from './result-message';

const t = i18n.getFixedT('en');
const samir = { id: 'm1', member_number: 12, full_name: 'Samir Benali', photo: null, status: 'active' };

describe('the line a check-in shows at the door', () => {
  it.each([
    ['a named member let in', checkin_result({ member: samir }), 'Samir Benali', undefined, { text: t('live.codeWelcome', { name: 'Samir Benali' }), tone: 'success' }],
    ['someone let in without a name', checkin_result(), null, undefined, { text: t('live.welcome'), tone: 'success' }],
    ['a visit kept for later', checkin_result({ status: 'queued', message: 'Saved for later' }), 'Samir', undefined, { text: 'Saved for later', tone: 'warning' }],
    [
      'a refusal',
      checkin_result({ status: 'denied', reason: 'no_active_membership', message: 'Expired' }),
      'Samir',
      'No such code',
      { text: 'Samir · Expired', tone: 'danger' },
    ],
    [
      'an unknown code',
      checkin_result({ status: 'denied', reason: 'member_not_found', message: 'Not found' }),
      null,
      'No such code',
      { text: 'No such code', tone: 'danger' },
    ],
    [
      'no member, no text of its own',
      checkin_result({ status: 'denied', reason: 'member_not_found', message: 'Not found' }),
      null,
      undefined,
      { text: 'Not found', tone: 'danger' },
    ],
    [
      'an entry already recorded',
      checkin_result({ status: 'already_checked_in', message: 'Already in' }),
      'Samir',
      undefined,
      { text: 'Samir · Already in', tone: 'info' },
    ],
  ] as const)('%s', (_name, result, name, unknown_text, expected) => {
    expect(checkin_result_message(t, result, name, unknown_text)).toEqual(expected);
  });

  it('tells too many tries apart from other failures', () => {
    expect(checkin_error_message(t, { status: 429 })).toEqual({ text: t('live.codeTooMany'), tone: 'danger' });
    expect(checkin_error_message(t, { status: 500 })).toEqual({ text: t('live.codeError'), tone: 'danger' });
    expect(checkin_error_message(t, new Error('offline'))).toEqual({ text: t('live.codeError'), tone: 'danger' });
  });
});
