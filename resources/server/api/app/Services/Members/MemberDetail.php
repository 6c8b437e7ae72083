<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Services\Desk\DeskRows;
use Illuminate\Support\Facades\DB;
use stdClass;

/**
 * The member's page: one answer with
 *
 * - member: the member's answer (Answers::member) plus has_id_card (the
 *   linked app account has sent an ID card) and link_code_expires_at
 *   (while a link code is live and no app is linked, else null);
 * - memberships: all of them, newest first (by creation), each the
 *   membership answer plus its sections ({id, name} of the sections that
 *   still exist, null when it lets into every section) and the payment
 *   method of its first payment (null without one);
 * - recent_checkins: the RECENT newest visits, voided ones included, with
 *   the name of their section;
 * - payments: the member's RECENT newest payments, refunded ones included;
 * - face: whether the member saved a face for face check-in, and when
 *   ({enrolled, enrolled_at}; MemberFaces::state), always carried.
 *
 * And the member's debts: open ones first, then the settled ones, each
 * newest first (the same answer after adding, paying or removing one).
 */
final class MemberDetail
{
    public const RECENT = 20;

    public function __construct(private Answers $answers, private MemberFaces $faces)
    {
    }

    /** @return array{member: array<string, mixed>, memberships: list<array<string, mixed>>, recent_checkins: list<array<string, mixed>>, payments: list<array<string, mixed>>, face: array{enrolled: bool, enrolled_at: ?string}} */
    public function detail(Gym $gym, string $memberId): array
    {
        $row = DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $memberId)->first();
        $rows = new DeskRows($gym);
        $sectionNames = DB::table('sections')->where('gym_id', $gym->id)->pluck('name', 'id')->all();

        $hasIdCard = $row->user_id !== null
            && DB::table('users')->where('id', $row->user_id)->whereNotNull('id_card')->exists();

        $member = $this->answers->member($gym, $memberId) + [
            'has_id_card' => $hasIdCard,
            'link_code_expires_at' => DeskRows::instant(MemberApp::liveLinkCodeExpiry($row)),
        ];

        return [
            'member' => $member,
            'memberships' => $this->memberships($gym, $memberId, $sectionNames),
            'recent_checkins' => $this->checkins($gym, $rows, $memberId, $sectionNames),
            'payments' => $this->payments($gym, $rows, $memberId),
            'face' => $this->faces->state($gym, $memberId),
        ];
    }

    /**
     * @param  array<string, string>  $sectionNames
     * @return list<array<string, mixed>>
     */
    private function memberships(Gym $gym, string $memberId, array $sectionNames): array
    {
        $ids = DB::table('memberships')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)
            ->orderByDesc('created_at')->orderByDesc('id')->pluck('id')->all();
        if ($ids === []) {
            return [];
        }
        // The first payment of each membership, by when it was paid.
        $methods = [];
        $payments = DB::table('payments')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)->whereNotNull('membership_id')
            ->orderBy('paid_at')->orderBy('created_at')->orderBy('id')->get(['membership_id', 'payment_method']);
        foreach ($payments as $p) {
            $methods[$p->membership_id] ??= $p->payment_method;
        }

        $answers = [];
        foreach ($ids as $id) {
            $ms = $this->answers->membership($gym, $id);
            $sections = null;
            if (is_array($ms['section_ids'])) {
                $sections = [];
                foreach ($ms['section_ids'] as $sectionId) {
                    if (is_string($sectionId) && isset($sectionNames[$sectionId])) {
                        $sections[] = ['id' => $sectionId, 'name' => $sectionNames[$sectionId]];
                    }
                }
            }
            $ms['sections'] = $sections;
            $ms['payment_method'] = $methods[$id] ?? null;
            $answers[] = $ms;
        }

        return $answers;
    }

    /**
     * @param  array<string, string>  $sectionNames
     * @return list<array<string, mixed>>
     */
    private function checkins(Gym $gym, DeskRows $rows, string $memberId, array $sectionNames): array
    {
        return DB::table('checkins')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)
            ->orderByDesc('occurred_at')->orderByDesc('id')->limit(self::RECENT)->get()
            ->map(static fn (stdClass $c): array => $rows->checkin($c) + [
                'section_name' => $c->section_id !== null ? ($sectionNames[$c->section_id] ?? null) : null,
            ])->values()->all();
    }

    /** @return list<array<string, mixed>> */
    private function payments(Gym $gym, DeskRows $rows, string $memberId): array
    {
        $currency = $gym->currency ?? 'DZD';

        return DB::table('payments')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)
            ->orderByDesc('paid_at')->orderByDesc('created_at')->orderByDesc('id')->limit(self::RECENT)->get()
            ->map(static function (stdClass $p) use ($rows, $currency): array {
                $row = $rows->payment($p);
                $row['currency'] = $row['currency'] ?: $currency;

                return $row;
            })->values()->all();
    }
}
