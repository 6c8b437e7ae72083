import { fireEvent, screen } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { describe, expect, it, vi } from 'vitest';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import type { MemberCardAnswer } from './api';
import MemberCardPage from './components/member-card-page';

const full: MemberCardAnswer = {
  member_id: 'm1',
  member_number: 42,
  full_name: 'Samir Benali',
  photo: null,
  card_code: 'K7QX2M9P',
  card_token: 'KP1:C:K7QX2M9P',
  checkin_code: '4821',
  gym: { name: 'Iron Oran', code: 'IRN4', logo: null, phone: '0555 12 34 56' },
};

function open_card(card: MemberCardAnswer) {
  server.use(http.get(api_url(`/gyms/${TEST_GYM}/members/m1/card`), () => HttpResponse.json({ data: card })));
  return render_in_test_gym(<MemberCardPage />, {
    abilities: ['manage_members'],
    role: 'owner',
    paths: ['/g/:gymId/members/:memberId/card'],
    path: `/g/${TEST_GYM}/members/m1/card`,
  });
}

describe('the member card', () => {
  it.each<[string, Partial<MemberCardAnswer>, { code: string | null; footer: string }]>([
    ['every detail set', {}, { code: 'Code 4821', footer: 'Tarvo · IRN4 · 0555 12 34 56' }],
    ['no check-in code', { checkin_code: null }, { code: null, footer: 'Tarvo · IRN4 · 0555 12 34 56' }],
    ['a gym without phone', { gym: { ...full.gym, phone: null } }, { code: 'Code 4821', footer: 'Tarvo · IRN4' }],
  ])('prints %s', async (_name, over, expected) => {
    open_card({ ...full, ...over });
    const card = await screen.findByTestId('member-card');
    expect(card).toHaveAttribute('dir', 'ltr');
    expect(card).toHaveTextContent('N° 42');
    expect(card).toHaveTextContent('K7QX2M9P');
    expect(screen.getByTestId('member-card-footer').textContent).toBe(expected.footer);
    const code = [...card.querySelectorAll('div')].find((div) => div.textContent?.startsWith('Code'));
    expect(code?.textContent ?? null).toBe(expected.code);
  });

  it("shows the gym's first letter without a logo, and the logo when there is one", async () => {
    const view = open_card(full);
    const card = await screen.findByTestId('member-card');
    expect(card.querySelector('[aria-hidden]')?.textContent).toBe('I');
    view.unmount();

    open_card({ ...full, gym: { ...full.gym, logo: 'https://hub.tarvo.app/storage/logo.png' } });
    const with_logo = await screen.findByTestId('member-card');
    expect(with_logo.querySelector('img')).toHaveAttribute('src', 'https://hub.tarvo.app/storage/logo.png');
  });

  it('prints through the browser, with the back link naming the member', async () => {
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    open_card(full);
    fireEvent.click(await screen.findByRole('button', { name: 'Print' }));
    expect(print).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('link', { name: 'Samir Benali' })).toHaveAttribute('href', `/g/${TEST_GYM}/members/m1`);
    expect(screen.getByText(/Print on card stock or PVC card printer/)).toBeInTheDocument();
  });
});
