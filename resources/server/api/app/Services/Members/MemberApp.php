<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Member;
use App\Services\Checkin\MemberPass;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * What the desk does for a member's card and phone app:
 *
 * - a new card (a lost card): a new card code, unique in the gym, and a new
 *   pass secret, so that neither the old printed card nor a QR made with
 *   the old secret lets anyone in;
 * - a password reset code for the member's app account: 6 digits, valid
 *   RESET_MINUTES minutes;
 * - a link code that ties an app account to the member: LINK_LENGTH
 *   characters of Member::CARD_ALPHABET (no look-alikes), valid LINK_HOURS
 *   hours, only while no app is linked;
 * - unlinking the app (the live link code goes too).
 *
 * Codes are drawn with random_int and kept only as keyed hashes (HMAC with
 * the application key); each is used once, and a new one voids the one
 * before. At most MAX_CODES_PER_HOUR codes are given per member within an
 * hour (counted in the member's row, so a restart does not reset it).
 * The app's own endpoints use redeemResetCode() and redeemLinkCode().
 */
final class MemberApp
{
    public const RESET_DIGITS = 6;

    public const RESET_MINUTES = 15;

    public const LINK_LENGTH = 8;

    public const LINK_HOURS = 48;

    public const MAX_CODES_PER_HOUR = 5;

    /** Wrong tries a reset code survives; the next one voids it. */
    public const MAX_RESET_ATTEMPTS = 5;

    /** Gives the member a new card code and pass secret. */
    public function regenerateCard(Gym $gym, Member $member): Member
    {
        DB::transaction(function () use ($gym, $member): void {
            $old = (string) DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $member->id)->lockForUpdate()->value('card_code');
            do {
                $code = Member::newCardCode();
            } while ($code === $old || DB::table('gym_members')->where('gym_id', $gym->id)->where('card_code', $code)->exists());

            DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $member->id)->update([
                'card_code' => $code,
                'pass_secret' => MemberPass::newSecret(),
                'updated_at' => Carbon::now(),
            ]);
        });

        return $member->refresh();
    }

    /**
     * A new password reset code for the member's app account.
     *
     * @return array{code: string, expires_in_minutes: int}
     *
     * @throws ApiException 422 member_has_no_app, 429 too_many_codes
     */
    public function resetCode(Gym $gym, Member $member): array
    {
        return DB::transaction(function () use ($gym, $member): array {
            $row = $this->lockedRow($gym, $member);
            $userId = $row->user_id !== null ? (int) $row->user_id : null;
            if ($userId === null || ! DB::table('users')->where('id', $userId)->exists()) {
                throw self::noApp();
            }
            $this->countIssue($gym, $row);

            $code = str_pad((string) random_int(0, 10 ** self::RESET_DIGITS - 1), self::RESET_DIGITS, '0', STR_PAD_LEFT);
            DB::table('users')->where('id', $userId)->update([
                'reset_code_hash' => self::resetHash($userId, $code),
                'reset_code_expires_at' => Carbon::now()->addMinutes(self::RESET_MINUTES),
                'reset_code_attempts' => 0,
            ]);

            return ['code' => $code, 'expires_in_minutes' => self::RESET_MINUTES];
        });
    }

    /**
     * A new code that links an app account to the member.
     *
     * @return array{code: string, expires_in_hours: int}
     *
     * @throws ApiException 422 member_has_app, 429 too_many_codes
     */
    public function linkCode(Gym $gym, Member $member): array
    {
        return DB::transaction(function () use ($gym, $member): array {
            $row = $this->lockedRow($gym, $member);
            if ($row->user_id !== null) {
                throw new ApiException(422, 'member_has_app', __('members.errors.member_has_app'));
            }
            $this->countIssue($gym, $row);

            do {
                $code = '';
                for ($i = 0; $i < self::LINK_LENGTH; $i++) {
                    $code .= Member::CARD_ALPHABET[random_int(0, strlen(Member::CARD_ALPHABET) - 1)];
                }
                $hash = self::linkHash($code);
                // Codes are found by their hash alone: no two live ones may share it.
            } while (DB::table('gym_members')->where('link_code_hash', $hash)->where('link_code_expires_at', '>', Carbon::now())->exists());

            DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $member->id)->update([
                'link_code_hash' => $hash,
                'link_code_expires_at' => Carbon::now()->addHours(self::LINK_HOURS),
            ]);

            return ['code' => $code, 'expires_in_hours' => self::LINK_HOURS];
        });
    }

    /** @throws ApiException 422 member_has_no_app */
    public function unlink(Gym $gym, Member $member): void
    {
        DB::transaction(function () use ($gym, $member): void {
            $row = $this->lockedRow($gym, $member);
            if ($row->user_id === null) {
                throw self::noApp();
            }
            DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $member->id)->update([
                'user_id' => null,
                'link_code_hash' => null,
                'link_code_expires_at' => null,
                'updated_at' => Carbon::now(),
            ]);
        });
        $member->refresh();
    }

    /**
     * Uses a password reset code of an app user: true once for the right
     * code while it is valid, which then no longer works. A wrong code
     * counts as a try; after MAX_RESET_ATTEMPTS wrong tries the code is void.
     */
    public function redeemResetCode(int $userId, string $code): bool
    {
        return DB::transaction(function () use ($userId, $code): bool {
            $user = DB::table('users')->where('id', $userId)->lockForUpdate()
                ->first(['reset_code_hash', 'reset_code_expires_at', 'reset_code_attempts']);
            if ($user === null || $user->reset_code_hash === null) {
                return false;
            }
            $void = ['reset_code_hash' => null, 'reset_code_expires_at' => null, 'reset_code_attempts' => 0];
            if ($user->reset_code_expires_at === null || (string) $user->reset_code_expires_at <= Carbon::now()->format('Y-m-d H:i:s')) {
                DB::table('users')->where('id', $userId)->update($void);

                return false;
            }
            $code = trim($code);
            if (preg_match('/^\d{' . self::RESET_DIGITS . '}$/D', $code) === 1 && hash_equals((string) $user->reset_code_hash, self::resetHash($userId, $code))) {
                DB::table('users')->where('id', $userId)->update($void);

                return true;
            }
            $tries = (int) $user->reset_code_attempts + 1;
            DB::table('users')->where('id', $userId)->update($tries >= self::MAX_RESET_ATTEMPTS ? $void : ['reset_code_attempts' => $tries]);

            return false;
        });
    }

    /**
     * Uses a link code for an app user: the member it was given for, now
     * linked to the user, or null when the code is wrong, expired, used,
     * the member has an app by now, or the user is already linked to
     * another member of that gym. Dashes, blanks and case are ignored
     * ("abcd-efgh" is ABCDEFGH).
     */
    public function redeemLinkCode(string $code, int $userId): ?Member
    {
        $code = strtoupper(preg_replace('/[\s-]+/', '', $code) ?? '');
        if (preg_match('/^[' . Member::CARD_ALPHABET . ']{' . self::LINK_LENGTH . '}$/D', $code) !== 1) {
            return null;
        }
        $hash = self::linkHash($code);

        $id = DB::transaction(function () use ($hash, $userId): ?string {
            $row = DB::table('gym_members')->where('link_code_hash', $hash)->where('link_code_expires_at', '>', Carbon::now())
                ->whereNull('user_id')->whereNull('deleted_at')->lockForUpdate()->first(['id', 'gym_id']);
            if ($row === null) {
                return null;
            }
            $taken = DB::table('gym_members')->where('gym_id', $row->gym_id)->where('user_id', $userId)->whereNull('deleted_at')->exists();
            if ($taken) {
                return null;
            }
            DB::table('gym_members')->where('gym_id', $row->gym_id)->where('id', $row->id)->update([
                'user_id' => $userId,
                'link_code_hash' => null,
                'link_code_expires_at' => null,
                'updated_at' => Carbon::now(),
            ]);

            return $row->id;
        });

        return $id !== null ? Member::query()->find($id) : null;
    }

    /** When the member's link code stops working (a stored instant), or null without a live code or with an app linked. */
    public static function liveLinkCodeExpiry(object $member): mixed
    {
        $expires = $member->link_code_expires_at ?? null;
        if ($member->user_id !== null || ($member->link_code_hash ?? null) === null || $expires === null) {
            return null;
        }

        return Carbon::parse((string) $expires, 'UTC')->isFuture() ? $expires : null;
    }

    public static function resetHash(int $userId, string $code): string
    {
        return hash_hmac('sha256', 'reset:' . $userId . ':' . $code, self::key());
    }

    public static function linkHash(string $code): string
    {
        return hash_hmac('sha256', 'link:' . $code, self::key());
    }

    private static function key(): string
    {
        $key = (string) config('app.key');
        if ($key === '') {
            throw new \RuntimeException('The application key is not set.');
        }

        return $key;
    }

    private function lockedRow(Gym $gym, Member $member): object
    {
        return DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $member->id)->lockForUpdate()
            ->first(['id', 'user_id', 'app_codes_issued']);
    }

    /**
     * Records one more code given for the member, or refuses it when
     * MAX_CODES_PER_HOUR were given within the last hour.
     *
     * @throws ApiException 429 too_many_codes (with Retry-After)
     */
    private function countIssue(Gym $gym, object $row): void
    {
        $now = Carbon::now();
        $since = $now->getTimestamp() - 3600;
        $issued = json_decode((string) ($row->app_codes_issued ?? '[]'), true);
        $recent = array_values(array_filter(is_array($issued) ? $issued : [], static fn ($at): bool => is_int($at) && $at > $since && $at <= $now->getTimestamp()));
        sort($recent);
        if (count($recent) >= self::MAX_CODES_PER_HOUR) {
            $wait = max(1, $recent[count($recent) - self::MAX_CODES_PER_HOUR] - $since);
            throw new ApiException(429, 'too_many_codes', __('members.errors.too_many_codes'), [], null, ['Retry-After' => (string) $wait]);
        }
        $recent[] = $now->getTimestamp();
        DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $row->id)->update(['app_codes_issued' => json_encode($recent)]);
    }

    private static function noApp(): ApiException
    {
        return new ApiException(422, 'member_has_no_app', __('members.errors.member_has_no_app'));
    }
}
