<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;
use App\Services\Checkin\MemberPass;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * Registers a new member, and sells their first membership in the same
 * transaction when the body has one (MembershipSale): a refused sale leaves
 * no member behind.
 *
 * - Fields: MemberFields.
 * - Id: the body's `id` when it is a UUID, else a new one. An id that a
 *   member already has (this gym's or another's) is refused with the field
 *   error `id`: a create sent again without its Idempotency-Key (whose
 *   repeats the idempotency layer answers) never makes a second member,
 *   and the refusal tells the page that the first one exists.
 * - Member number: the body's `member_number` (an offline desk's
 *   proposal) when it is above every number the gym ever gave, so free
 *   (and not absurdly far beyond), else one more than the larger of gyms.next_member_number and
 *   the highest number of the gym, members in the bin included; the gym's
 *   next_member_number then holds the highest number given, so that the
 *   numbers of members deleted for good are never given again.
 * - Card code: the body's `card_code` (a proposal, likewise) when it is 12
 *   characters of the card alphabet that no member of the gym has, else a new random one that no
 *   member of the gym has.
 * - Pass secret: a new random one (MemberPass), the key of the member's
 *   phone pass; never taken from the body.
 * - `device_pin`: the member's user id on the fingerprint terminals; one
 *   that another member of the gym has is a field error.
 * - Instant: the caller's (DeskReplay::instant: when an offline change
 *   that is replayed was made); it dates the joining and the sale's rows.
 */
final class MemberRegistration
{
    /** How far beyond the gym's next number a replayed number may lie. */
    private const MAX_NUMBER_GAP = 10000;

    public function __construct(private MemberFields $fields, private MembershipSale $sale)
    {
    }

    /**
     * @param  array<string, mixed>  $body  the validated body
     * @return array{member: Member, membership: ?\App\Models\Membership}
     */
    public function register(Gym $gym, array $body, ?int $by, ?DateTimeInterface $at = null): array
    {
        $at = Carbon::instance($at ?? Carbon::now());

        return DB::transaction(function () use ($gym, $body, $by, $at): array {
            // Serialises registrations of the gym (its member numbers) where the database locks rows.
            $gym = Gym::query()->whereKey($gym->id)->lockForUpdate()->firstOrFail();

            $fields = $this->fields->fromBody($gym, $body);
            $id = RowIds::given($body['id'] ?? null);
            $errors = [];
            if ($id !== null && DB::table('gym_members')->where('id', $id)->exists()) {
                $errors['id'][] = __('members.fields.idTaken');
            }
            $pin = isset($body['device_pin']) ? (string) $body['device_pin'] : null;
            if ($pin !== null && DB::table('gym_members')->where('gym_id', $gym->id)->where('device_pin', $pin)->exists()) {
                $errors['device_pin'][] = __('members.fields.devicePinTaken');
            }
            if ($errors !== []) {
                throw MemberFields::invalid($errors);
            }

            $number = $this->memberNumber($gym, $body['member_number'] ?? null);
            $member = new Member(array_merge([
                'id' => $id ?? (string) Str::uuid(),
                'gym_id' => $gym->id,
                'member_number' => $number,
                'card_code' => $this->cardCode($gym, $body['card_code'] ?? null),
                'pass_secret' => MemberPass::newSecret(),
                'device_pin' => $pin,
                'status' => 'active',
                'document_issues' => [],
                'joined_at' => $at,
                'checkins_count' => 0,
            ], $fields));
            $member->status ??= 'active';
            $member->created_at = $at;
            $member->save();
            $gym->forceFill(['next_member_number' => max((int) $gym->next_member_number, $number)])->save();

            $membership = null;
            if (is_array($body['membership'] ?? null)) {
                $membership = $this->sale->sell($gym, $member, $body['membership'], $by, $at, 'membership.')['membership'];
            }

            return ['member' => $member, 'membership' => $membership];
        });
    }

    private function memberNumber(Gym $gym, mixed $given): int
    {
        $highest = (int) DB::table('gym_members')->where('gym_id', $gym->id)->max('member_number');
        $next = 1 + max((int) $gym->next_member_number, $highest);
        if (is_int($given) || (is_string($given) && ctype_digit($given))) {
            $given = (int) $given;
            if ($given >= $next && $given < $next + self::MAX_NUMBER_GAP) {
                return $given;
            }
        }

        return $next;
    }

    private function cardCode(Gym $gym, mixed $given): string
    {
        $taken = static fn (string $code): bool => DB::table('gym_members')->where('gym_id', $gym->id)->where('card_code', $code)->exists();
        if (Member::isCardCode($given) && ! $taken($given)) {
            return $given;
        }
        do {
            $code = Member::newCardCode();
        } while ($taken($code));

        return $code;
    }
}
