import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, HOSTED, server } from '@/testing/server';
import { PlanDialog } from './components/plan-dialog';
import { SectionsLine, SectionsPicker } from '@/components/plans/sections-picker';
import { SportSelect } from './components/sport-select';
import { plan, render_in_gym } from './test-render';
import type { Section } from '@/lib/plans/types';

const section = (id: string, name: string): Section => ({ id, name, counts_at_door: false, devices_count: 0, sport: null });

let sections: Section[] = [];

beforeEach(() => {
  sections = [section('s-pool', 'Pool'), section('s-women', "Women's room")];
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url('/gyms/4/sections'), () => HttpResponse.json({ data: sections })),
  );
});

describe('SectionsPicker', () => {
  it('goes back to every section when the last ticked one is unticked', async () => {
    const change = vi.fn();
    render_in_gym(<SectionsPicker value={['s-pool']} onChange={change} />);
    expect(await screen.findByText('Only the doors of the ticked sections (and the main entrance).')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Pool' }));
    expect(change).toHaveBeenLastCalledWith(null);
  });

  it('ticks sections in the order the gym lists them, from every section', async () => {
    const change = vi.fn();
    function Harness() {
      const [value, setValue] = useState<string[] | null>(null);
      return (
        <SectionsPicker
          value={value}
          onChange={(next) => {
            change(next);
            setValue(next);
          }}
        />
      );
    }
    render_in_gym(<Harness />);
    expect(await screen.findByRole('button', { name: 'Every section' })).toHaveAttribute('aria-pressed', 'true');
    await userEvent.click(screen.getByRole('button', { name: "Women's room" }));
    expect(change).toHaveBeenLastCalledWith(['s-women']);
    await userEvent.click(screen.getByRole('button', { name: 'Pool' }));
    expect(change).toHaveBeenLastCalledWith(['s-pool', 's-women']);
    expect(screen.getByRole('button', { name: 'Every section' })).toHaveAttribute('aria-pressed', 'false');
  });

  it('is not shown when the gym has no sections', async () => {
    sections = [];
    const { container } = render_in_gym(<SectionsPicker value={null} onChange={() => undefined} />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(container).toBeEmptyDOMElement();
  });
});

describe('SectionsLine', () => {
  it.each([
    [null, ''],
    [[], 'No section'],
    [[{ name: 'Pool' }, { name: "Women's room" }], "Pool · Women's room"],
  ])('%j shows "%s"', (list, text) => {
    const { container } = render_in_gym(<SectionsLine sections={list} />);
    expect(container.textContent).toBe(text);
  });
});

describe('SportSelect', () => {
  it("puts the gym's own sports in a group named after the gym, above the others", () => {
    render_in_gym(<SportSelect value={null} onChange={() => undefined} />, { gym: { sports: ['boxing', 'not-a-sport'] } });
    const select = screen.getByLabelText('Sport');
    const groups = within(select).getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('label'))).toEqual(['Iron Oran', '—']);
    expect(
      within(groups[0])
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Boxing']);
    const others = within(groups[1])
      .getAllByRole('option')
      .map((o) => o.textContent);
    expect(others).toHaveLength(25);
    expect(others).not.toContain('Boxing');
    expect(within(select).getAllByRole('option')[0]).toHaveTextContent('No specific sport');
  });

  it('is one flat list when the gym lists no sports', async () => {
    const change = vi.fn();
    render_in_gym(<SportSelect value={null} onChange={change} />);
    const select = screen.getByLabelText('Sport');
    expect(within(select).queryAllByRole('group')).toHaveLength(0);
    expect(within(select).getAllByRole('option')).toHaveLength(27);
    await userEvent.selectOptions(select, 'judo');
    expect(change).toHaveBeenLastCalledWith('judo');
  });
});

describe('plan dialog', () => {
  it('sends the features trimmed without blank lines, and the preset length', async () => {
    let sent: unknown = null;
    server.use(
      http.post(api_url('/gyms/4/plans'), async ({ request }) => {
        sent = await request.json();
        return HttpResponse.json({ data: null }, { status: 201 });
      }),
    );
    const close = vi.fn();
    render_in_gym(<PlanDialog plan={null} onClose={close} />);
    expect(screen.getByLabelText('Duration (days)')).toHaveValue(30);
    await userEvent.type(screen.getByLabelText('Name'), '  Quarter  ');
    await userEvent.type(screen.getByLabelText('Price'), '7500');
    await userEvent.click(screen.getByRole('button', { name: '3 months' }));
    expect(screen.getByLabelText('Duration (days)')).toHaveValue(90);
    await userEvent.type(screen.getByLabelText("What's included"), '  Cardio area {enter}{enter}   {enter}Showers  {enter}');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(close).toHaveBeenCalled());
    expect(sent).toEqual({
      name: 'Quarter',
      price: 7500,
      duration_days: 90,
      sessions_limit: null,
      description: null,
      features: ['Cardio area', 'Showers'],
      is_featured: false,
      section_ids: null,
      sport: null,
    });
  });

  it('sends back a list that still names a deleted section, and puts field errors under their fields', async () => {
    let sent: { section_ids?: unknown; sessions_limit?: unknown } = {};
    server.use(
      http.put(api_url('/gyms/4/plans/p1'), async ({ request }) => {
        sent = (await request.json()) as typeof sent;
        return HttpResponse.json({ message: 'Invalid', errors: { price: ['The price must be at least 0.'] } }, { status: 422 });
      }),
    );
    const close = vi.fn();
    const pool = plan({ sessions_limit: 12, is_featured: true, section_ids: ['s-gone', 's-pool'], sections: [{ name: 'Pool' }] });
    render_in_gym(<PlanDialog plan={pool} onClose={close} />);
    await screen.findByRole('button', { name: 'Pool' });
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('The price must be at least 0.')).toBeInTheDocument();
    expect(close).not.toHaveBeenCalled();
    // The plan keeps a deleted section in its list; the server accepts it back.
    expect(sent.section_ids).toEqual(['s-gone', 's-pool']);
    expect(sent.sessions_limit).toBe(12);
  });
});
