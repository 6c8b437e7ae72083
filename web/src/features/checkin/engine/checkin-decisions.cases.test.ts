import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { LocalVisit } from '@/lib/offline/types';
import { strip_blanks, trim_blanks } from '@/lib/text';
import { decide_badge, decide_code, decide_for_member, decide_scan, pass_signature } from './engine';
import type { CheckinDecision, CheckinList } from '@/lib/checkin';

/**
 * The door decisions shared with the gym server: the same members, visits
 * and requests give the same answers here as through the server's check-in
 * endpoints. The list is the one the server exported for these members.
 */

const CASES = resolve(__dirname, '../../../../../tests/cases/checkin-decisions.json');
const ROSTER = resolve(__dirname, '../../../../../tests/cases/checkin-decisions.roster.json');

type CaseRequest = {
  kind: 'manual' | 'scan' | 'code' | 'badge' | 'pass';
  member_id?: string;
  payload?: string;
  section_id?: string | null;
  step_offset?: number;
  secret?: string;
};

type CaseVisit = { gym_member_id: string; membership_id: string | null; at: string; consumes_session: boolean };

type Case = {
  name: string;
  at?: string;
  visits?: CaseVisit[];
  request: CaseRequest;
  expect: {
    status: string;
    reason: string | null;
    membership_id: string | null;
    sessions_remaining: number | null;
    warnings?: string[];
    passage?: boolean;
    reentry?: boolean;
  };
};

type CaseFile = {
  blanks: string[];
  not_blanks: string[];
  now: string;
  fixture: { members: { id: string; pass_secret: string | null }[] };
  visits: CaseVisit[];
  cases: Case[];
};

const cases = JSON.parse(readFileSync(CASES, 'utf8')) as CaseFile;

function stored_roster(): CheckinList {
  const file = JSON.parse(readFileSync(ROSTER, 'utf8')) as { data?: CheckinList } & CheckinList;
  return (file.data ?? file) as CheckinList;
}

// A replayed visit (`sent_at`) is a local visit like any other: the desk let it in at `at`.
function local_visits(own: CaseVisit[] = []): LocalVisit[] {
  return [...cases.visits, ...own].map((v, n) => ({
    id: `9${String(n).padStart(7, '0')}-0000-4000-8000-000000000000`,
    gymId: '1',
    memberId: v.gym_member_id,
    membershipId: v.membership_id,
    at: v.at,
    consumesSession: v.consumes_session,
  }));
}

async function decide(list: CheckinList, visits: LocalVisit[], request: CaseRequest, now: number): Promise<CheckinDecision | null> {
  switch (request.kind) {
    case 'manual': {
      const member = list.members.find((m) => m.id === request.member_id);
      return member ? decide_for_member(list, visits, member, now, 'manual', null) : null;
    }
    case 'scan':
      return decide_scan(list, visits, request.payload ?? '', now, null);
    case 'code':
      return decide_code(list, visits, request.payload ?? '', now);
    case 'badge':
      return decide_badge(list, visits, request.payload ?? '', now, request.section_id ?? null);
    case 'pass': {
      const id = request.member_id ?? '';
      const secret = request.secret ?? cases.fixture.members.find((m) => m.id === id)?.pass_secret ?? '';
      const step = Math.floor(now / 1000 / Number(list.gym?.qr_period ?? 30)) + (request.step_offset ?? 0);
      const text = `KP1:M:${id}.${step}.${await pass_signature(secret, `M:${id}:${step}`)}`;
      return decide_scan(list, visits, text, now, null);
    }
  }
}

describe('door decisions shared with the gym server', () => {
  it.each(cases.cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const list = stored_roster();
    const decision = await decide(list, local_visits(c.visits), c.request, Date.parse(c.at ?? cases.now));
    expect(decision).not.toBeNull();
    const result = decision!.result;
    const seen: Record<string, unknown> = {
      status: result.status,
      reason: result.reason,
      membership_id: result.membership?.id ?? null,
      sessions_remaining: result.membership?.sessions_remaining ?? null,
    };
    if (c.expect.warnings !== undefined) seen.warnings = result.warnings;
    if (c.expect.passage !== undefined) seen.passage = result.passage;
    if (c.expect.reentry !== undefined) seen.reentry = result.reentry !== null;
    expect(seen).toEqual(c.expect);
  });

  it('drops the same blanks around a code as the server', () => {
    for (const blank of cases.blanks) {
      const name = `U+${blank.codePointAt(0)!.toString(16).padStart(4, '0')}`;
      expect(trim_blanks(`${blank}${blank}KP1:C:X${blank}`), name).toBe('KP1:C:X');
      expect(trim_blanks(`1${blank}2`), name).toBe(`1${blank}2`);
      expect(strip_blanks(`${blank}50${blank}01${blank}`), name).toBe('5001');
    }
    for (const kept of cases.not_blanks) {
      expect(trim_blanks(`${kept}1001${kept}`)).toBe(`${kept}1001${kept}`);
      expect(strip_blanks(`${kept}1`)).toBe(`${kept}1`);
    }
  });
});
