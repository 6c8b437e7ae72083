<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;
use App\Services\Checkin\CheckinDecider;
use Illuminate\Support\Facades\DB;

/**
 * Saves cards brought over from a gate panel's own software as the
 * members' badge numbers, all in one transaction:
 *
 * - `badges`: a card for a member of the gym outside the bin (any other
 *   id refuses the whole import with a field error on its `member_id`).
 *   A member who already holds exactly that number counts as saved
 *   without a change; a card that another member of the gym holds (bin
 *   included), equal or by the 24-bit rule a card reader applies
 *   (CheckinDecider::badgeNumbersMatch, as at the door), is skipped;
 *   otherwise the member's badge is set (MemberUpdate).
 * - `new_members`: a member registered as the members page registers
 *   one (MemberRegistration: the next member number, a card code) with
 *   the name and the card and no membership, unless a member of the gym
 *   already holds the card: skipped. So an import sent twice creates
 *   nobody the second time.
 *
 * Rows are taken in order, so of two rows with the same card the first
 * wins. Answer: `saved` = cards now held as asked (new members' included),
 * `created` = members created, `skipped` = [{member_id (null for a new
 * member), full_name, badge_number}].
 */
final class BadgeImport
{
    public function __construct(private MemberUpdate $update, private MemberRegistration $registration)
    {
    }

    /**
     * @param  array{badges?: ?list<array{member_id: string, badge_number: string}>, new_members?: ?list<array{full_name: string, badge_number: string}>}  $body
     * @return array{saved: int, created: int, skipped: list<array{member_id: ?string, full_name: string, badge_number: string}>}
     */
    public function import(Gym $gym, array $body, ?int $by): array
    {
        $badges = array_values($body['badges'] ?? []);
        $newMembers = array_values($body['new_members'] ?? []);

        return DB::transaction(function () use ($gym, $badges, $newMembers, $by): array {
            // Serialises imports and registrations of the gym where the database locks rows.
            $gym = Gym::query()->whereKey($gym->id)->lockForUpdate()->firstOrFail();
            $members = $this->members($gym, $badges);
            /** @var array<string, string> $held every card of the gym's members, by member id */
            $held = DB::table('gym_members')->where('gym_id', $gym->id)->whereNotNull('badge_number')
                ->pluck('badge_number', 'id')->map(static fn ($b): string => (string) $b)->all();
            $saved = 0;
            $created = 0;
            $skipped = [];

            foreach ($badges as $row) {
                $member = $members[strtolower($row['member_id'])];
                $card = (string) $row['badge_number'];
                if (($held[$member->id] ?? null) === $card) {
                    $saved++;
                } elseif (self::heldByOther($held, $card, $member->id)) {
                    $skipped[] = ['member_id' => $member->id, 'full_name' => $member->full_name, 'badge_number' => $card];
                } else {
                    $this->update->update($gym, $member, ['badge_number' => $card]);
                    $held[$member->id] = $card;
                    $saved++;
                }
            }

            foreach ($newMembers as $row) {
                $name = trim((string) $row['full_name']);
                $card = (string) $row['badge_number'];
                if (self::heldByOther($held, $card, null)) {
                    $skipped[] = ['member_id' => null, 'full_name' => $name, 'badge_number' => $card];

                    continue;
                }
                $member = $this->registration->register($gym, ['full_name' => $name, 'badge_number' => $card], $by)['member'];
                $held[$member->id] = $card;
                $created++;
                $saved++;
            }

            return ['saved' => $saved, 'created' => $created, 'skipped' => $skipped];
        });
    }

    /**
     * The gym's members (outside the bin) the rows name, by id.
     *
     * @param  list<array{member_id: string}>  $badges
     * @return array<string, Member>
     */
    private function members(Gym $gym, array $badges): array
    {
        $ids = array_map(static fn (array $row): string => strtolower((string) $row['member_id']), $badges);
        $found = [];
        foreach (array_chunk(array_values(array_unique($ids)), 500) as $chunk) {
            foreach (Member::query()->where('gym_id', $gym->id)->whereNull('deleted_at')->whereIn('id', $chunk)->get() as $member) {
                $found[$member->id] = $member;
            }
        }
        $errors = [];
        foreach ($ids as $i => $id) {
            if (! isset($found[$id])) {
                $errors["badges.$i.member_id"] = [__('badges.unknown_member')];
            }
        }
        if ($errors !== []) {
            throw MemberFields::invalid($errors);
        }

        return $found;
    }

    /** @param array<string, string> $held */
    private static function heldByOther(array $held, string $card, ?string $memberId): bool
    {
        foreach ($held as $id => $badge) {
            if ($id !== $memberId && CheckinDecider::badgeNumbersMatch($badge, $card)) {
                return true;
            }
        }

        return false;
    }
}
