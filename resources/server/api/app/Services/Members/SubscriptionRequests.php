<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\SubscriptionRequest;
use App\Models\User;
use App\Services\Desk\DeskRows;
use App\Support\Like;
use App\Support\Money;
use App\Support\Paging;
use DateTimeInterface;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use stdClass;

/**
 * The requests members send from the phone app, to join the gym or to renew
 * as one of its members, and their decision at the desk.
 *
 * - List: one status (pending by default), newest first, PER_PAGE a page;
 *   `q` (trimmed) finds a part of the user's name, phone or e-mail or of the
 *   requested plan's name; a text that looks like a phone number also finds
 *   the phones holding its last 9 digits, whatever their form.
 * - Approve: sells the membership of the body (MembershipSale's rules). A
 *   renewal sells it to the member it names, refused while that member is
 *   in the bin ("request_member_in_bin") or once deleted for good
 *   ("request_member_gone"). A new member's request registers the app user
 *   as a member (their name and phone, the user linked) and sells it to
 *   them (MemberRegistration); when the user is already linked to a member
 *   of the gym outside the bin, that member is sold it instead, so that the
 *   same person is never registered twice.
 * - Reject: with an optional reason.
 *
 * Only a pending request is decided ("request_not_pending" otherwise). The
 * change from pending is a conditional update inside the decision's
 * transaction, made before anything is sold: of two decisions at the same
 * time exactly one changes the row, and the other is refused with nothing
 * written.
 */
final class SubscriptionRequests
{
    public const PER_PAGE = 20;

    public function __construct(private Answers $answers, private MembershipSale $sale, private MemberRegistration $registration)
    {
    }

    /**
     * @param  array{status?: ?string, q?: ?string, page?: mixed}  $filters
     * @return array{data: list<array<string, mixed>>, meta: array<string, mixed>}
     */
    public function page(Gym $gym, array $filters): array
    {
        $query = DB::table('subscription_requests as r')
            ->where('r.gym_id', $gym->id)
            ->where('r.status', $filters['status'] ?? SubscriptionRequest::PENDING);

        $q = trim((string) ($filters['q'] ?? ''));
        if ($q !== '') {
            $query->leftJoin('users as u', 'u.id', '=', 'r.user_id')
                ->leftJoin('plans as p', 'p.id', '=', 'r.plan_id')
                ->where(static function (Builder $w) use ($q): void {
                    Like::where($w, 'u.name', $q);
                    Like::where($w, 'u.phone', $q, true);
                    Like::where($w, 'u.email', $q, true);
                    Like::where($w, 'p.name', $q, true);
                    $digits = preg_replace('/\D+/', '', $q) ?? '';
                    if ($digits !== '' && preg_match('/^\+?[\d\s\-().]{8,20}$/D', $q) === 1) {
                        Like::where($w, 'u.phone', substr($digits, -9), true);
                    }
                });
        }

        $total = (clone $query)->count();
        // A page past the end is answered as the last page.
        $page = min(max(1, (int) ($filters['page'] ?? 1)), Paging::lastPage($total, self::PER_PAGE));
        $ids = $query->orderByDesc('r.created_at')->orderByDesc('r.id')
            ->forPage($page, self::PER_PAGE)->pluck('r.id')->all();

        return [
            'data' => $this->rows($gym, $ids),
            'meta' => Paging::meta($page, self::PER_PAGE, $total, count($ids)),
        ];
    }

    /** The gym's request, else 404. */
    public function find(Gym $gym, string $id): SubscriptionRequest
    {
        return SubscriptionRequest::query()->where('gym_id', $gym->id)->whereKey($id)->first()
            ?? throw new ApiException(404, 'not_found', __('requests.errors.request_not_found'));
    }

    /**
     * @param  array<string, mixed>  $terms  the membership body (validated)
     * @return array<string, mixed> the request row
     */
    public function approve(Gym $gym, SubscriptionRequest $request, array $terms, ?int $by, ?DateTimeInterface $at = null): array
    {
        $at = Carbon::instance($at ?? Carbon::now());
        self::ensurePending($request);

        DB::transaction(function () use ($gym, $request, $terms, $by, $at): void {
            $this->decide($gym, $request, ['status' => SubscriptionRequest::APPROVED], $by, $at);

            if ($request->gym_member_id !== null) {
                $membership = $this->sale->sell($gym, $this->renewed($gym, $request), $terms, $by, $at)['membership'];
            } else {
                $linked = Member::query()->listed($gym)->where('user_id', $request->user_id)->orderBy('member_number')->first();
                $membership = $linked !== null
                    ? $this->sale->sell($gym, $linked, $terms, $by, $at)['membership']
                    : $this->register($gym, $request, $terms, $by, $at);
            }

            DB::table('subscription_requests')->where('gym_id', $gym->id)->where('id', $request->id)
                ->update(['membership_id' => $membership->id]);
        });

        return $this->row($gym, $request->id);
    }

    /** @return array<string, mixed> the request row */
    public function reject(Gym $gym, SubscriptionRequest $request, ?string $reason, ?int $by): array
    {
        self::ensurePending($request);
        $reason = $reason !== null ? trim($reason) : null;

        DB::transaction(function () use ($gym, $request, $reason, $by): void {
            $this->decide($gym, $request, [
                'status' => SubscriptionRequest::REJECTED,
                'rejection_reason' => $reason === '' ? null : $reason,
            ], $by, Carbon::now());
        });

        return $this->row($gym, $request->id);
    }

    /** @return array<string, mixed> */
    public function row(Gym $gym, string $id): array
    {
        return $this->rows($gym, [$id])[0];
    }

    /**
     * The decision: changes the row only while it is still pending (another
     * decision may have come first since it was read).
     *
     * @param  array<string, mixed>  $change
     */
    private function decide(Gym $gym, SubscriptionRequest $request, array $change, ?int $by, Carbon $at): void
    {
        $changed = DB::table('subscription_requests')
            ->where('gym_id', $gym->id)
            ->where('id', $request->id)
            ->where('status', SubscriptionRequest::PENDING)
            ->update($change + ['decided_by' => $by, 'decided_at' => $at, 'updated_at' => Carbon::now()]);
        if ($changed !== 1) {
            throw self::notPending();
        }
    }

    /** The member a renewal names, outside the bin. */
    private function renewed(Gym $gym, SubscriptionRequest $request): Member
    {
        $member = Member::query()->where('gym_id', $gym->id)->whereKey($request->gym_member_id)->first();
        if ($member === null) {
            throw new ApiException(422, 'request_member_gone', __('requests.errors.request_member_gone'));
        }
        if ($member->deleted_at !== null) {
            throw new ApiException(422, 'request_member_in_bin', __('requests.errors.request_member_in_bin'));
        }

        return $member;
    }

    /** Registers the app user as a member, linked to them, and sells them the membership. */
    private function register(Gym $gym, SubscriptionRequest $request, array $terms, ?int $by, Carbon $at): Membership
    {
        $user = User::query()->find($request->user_id)
            ?? throw new ApiException(422, 'request_user_gone', __('requests.errors.request_user_gone'));

        $body = ['full_name' => (string) $user->name];
        // A phone the members' rules would refuse is left out rather than
        // refusing the approval over a field the desk cannot see here.
        $phone = MemberFields::normalisePhone($user->phone);
        if ($phone !== null && strlen($phone) >= 10) {
            $body['phone'] = $phone;
        }
        $member = $this->registration->register($gym, $body, $by, $at)['member'];
        $member->forceFill(['user_id' => $user->id])->save();

        return $this->sale->sell($gym, $member, $terms, $by, $at)['membership'];
    }

    private static function ensurePending(SubscriptionRequest $request): void
    {
        if ($request->status !== SubscriptionRequest::PENDING) {
            throw self::notPending();
        }
    }

    private static function notPending(): ApiException
    {
        return new ApiException(422, 'request_not_pending', __('requests.errors.request_not_pending'));
    }

    /**
     * The rows of the requests, in the order of $ids.
     *
     * @param  list<string>  $ids
     * @return list<array<string, mixed>>
     */
    private function rows(Gym $gym, array $ids): array
    {
        if ($ids === []) {
            return [];
        }
        $requests = DB::table('subscription_requests')->where('gym_id', $gym->id)->whereIn('id', $ids)->get()->keyBy('id');
        $userIds = $requests->pluck('user_id')->merge($requests->pluck('decided_by'))->filter()->unique()->values()->all();
        $users = DB::table('users')->whereIn('id', $userIds)->get(['id', 'name', 'avatar', 'phone', 'email', 'id_card'])->keyBy('id');
        $plans = DB::table('plans')->where('gym_id', $gym->id)->whereIn('id', $requests->pluck('plan_id')->filter()->unique()->values()->all())
            ->get(['id', 'name', 'price', 'duration_days'])->keyBy('id');
        $memberIds = $requests->pluck('gym_member_id')->filter()->unique()->values()->all();
        $members = DB::table('gym_members')->where('gym_id', $gym->id)->whereIn('id', $memberIds)->pluck('id')->flip();

        $out = [];
        foreach ($ids as $id) {
            /** @var stdClass $r */
            $r = $requests[$id];
            $user = $users[$r->user_id] ?? null;
            $plan = $r->plan_id !== null ? ($plans[$r->plan_id] ?? null) : null;
            $decider = $r->decided_by !== null ? ($users[$r->decided_by] ?? null) : null;
            $hasCard = $user !== null && IdCards::has($user->id_card);
            $member = null;
            if ($r->gym_member_id !== null && isset($members[$r->gym_member_id])) {
                $m = $this->answers->member($gym, $r->gym_member_id);
                $member = [
                    'id' => $m['id'],
                    'member_number' => $m['member_number'],
                    'status' => $m['status'],
                    'current_membership' => $m['current_membership'],
                    'latest_membership' => $m['latest_membership'],
                ];
            }

            $out[] = [
                'id' => $r->id,
                'user' => $user === null ? null : [
                    'id' => (int) $user->id,
                    'name' => $user->name,
                    'avatar' => $user->avatar !== null ? asset('storage/' . $user->avatar) : null,
                    'phone' => $user->phone,
                    'email' => $user->email,
                    'has_id_card' => $hasCard,
                ],
                'member' => $member,
                'plan' => $plan === null ? null : [
                    'id' => $plan->id,
                    'name' => $plan->name,
                    'price' => Money::value(Money::cents($plan->price)),
                    'duration_days' => (int) $plan->duration_days,
                ],
                'message' => $r->message,
                'status' => $r->status,
                'rejection_reason' => $r->rejection_reason,
                'decided_by' => $decider !== null ? ['name' => $decider->name] : null,
                'decided_at' => DeskRows::instant($r->decided_at),
                'created_at' => DeskRows::instant($r->created_at),
                'id_card_path' => $hasCard ? "/gyms/{$gym->id}/subscription-requests/{$r->id}/id-card" : null,
            ];
        }

        return $out;
    }
}
