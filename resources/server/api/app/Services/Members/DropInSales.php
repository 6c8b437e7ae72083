<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\DropIn;
use App\Models\DropInType;
use App\Models\Gym;
use App\Models\Payment;
use App\Services\Support\Images;
use App\Support\Money;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * Single sessions sold to visitors who are not members, and their
 * cancellation. The desk's offline sale and cancel follow the same rules:
 *
 * - the type must be one of the gym's that is not deleted
 *   ("drop_in_type_not_found"); the session costs the type's price;
 * - a sale the desk made offline and replays (X-Desk-Replay) costs the
 *   `amount` it carries, the price the desk had then (a number of 0 or
 *   more, rounded to the cent, else "amount_invalid" on `amount`; the
 *   type's price when absent); when that is not the type's current price,
 *   the current price is kept beside it (`listed_price`) so the difference
 *   shows. A live sale never takes an `amount` from the body;
 * - the visitor's name is trimmed (empty = none); the phone is stored as a
 *   member's is (MemberFields::normalisePhone) and must then have 10
 *   characters or more ("phoneInvalid");
 * - a photo comes as a data: URL of a JPEG, PNG or WebP image of at most
 *   2 MB (Images::fromDataUrl); it is stored on the public disk under
 *   drop-ins/ and the session keeps its path;
 * - a session that costs something is paid in cash at once (a payment of
 *   source "drop_in" described by the type's name);
 * - canceling twice is "drop_in_already_canceled"; canceling gives the
 *   money back (its payments marked refunded, "Session canceled").
 */
final class DropInSales
{
    public const CANCEL_REASON = 'Session canceled';

    /**
     * @param  array<string, mixed>  $body  the validated body
     * @param  bool  $replay  whether the desk replays a sale it made offline
     */
    public function sell(Gym $gym, array $body, ?int $by, ?DateTimeInterface $at = null, bool $replay = false): DropIn
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $type = DropInType::query()->where('gym_id', $gym->id)->whereKey((string) ($body['gym_drop_in_type_id'] ?? ''))->first()
            ?? throw new ApiException(422, 'drop_in_type_not_found', __('members.errors.drop_in_type_not_found'));

        $errors = [];
        $phone = MemberFields::normalisePhone($body['phone'] ?? null);
        if ($phone !== null && strlen($phone) < 10) {
            $errors['phone'][] = __('members.fields.phoneInvalid');
        }
        $id = RowIds::given($body['id'] ?? null);
        if ($id !== null && DB::table('drop_ins')->where('id', $id)->exists()) {
            $errors['id'][] = __('members.fields.idTaken');
        }
        $price = Money::cents($type->price);
        $amount = $price;
        if ($replay && ($body['amount'] ?? null) !== null) {
            $amount = self::replayedAmount($body['amount']);
            if ($amount === null) {
                $errors['amount'][] = __('sessions.amount_invalid');
            }
        }
        $photo = null;
        if (is_string($body['photo'] ?? null) && $body['photo'] !== '') {
            try {
                $photo = Images::fromDataUrl($body['photo'], 'photo');
            } catch (ApiException $refused) {
                $errors += $refused->errors();
            }
        }
        if ($errors !== []) {
            throw MemberFields::invalid($errors);
        }
        $name = preg_replace('/^\s+|\s+$/u', '', (string) ($body['name'] ?? '')) ?? '';
        $listed = $amount !== $price ? Money::column($price) : null;

        $path = $photo !== null ? Images::store($photo, 'drop-ins') : null;
        try {
            return self::record($gym, $type, $by, $now, $id, $name, $phone, $amount, $listed, $path);
        } catch (\Throwable $failed) {
            // Nothing was sold: the photo has no session to belong to.
            Images::forget($path);

            throw $failed;
        }
    }

    private static function record(Gym $gym, DropInType $type, ?int $by, Carbon $now, ?string $id, string $name, ?string $phone, int $amount, ?string $listed, ?string $path): DropIn
    {
        return DB::transaction(static function () use ($gym, $type, $by, $now, $id, $name, $phone, $amount, $listed, $path): DropIn {
            $dropIn = new DropIn([
                'id' => $id ?? (string) Str::uuid(),
                'gym_id' => $gym->id,
                'gym_drop_in_type_id' => $type->id,
                'type_name' => $type->name,
                'amount' => Money::value($amount),
                'listed_price' => $listed,
                'name' => $name === '' ? null : $name,
                'phone' => $phone,
                'photo' => $path,
                'occurred_at' => $now,
                'recorded_by' => $by,
            ]);
            $dropIn->created_at = $now;
            $dropIn->save();
            if ($amount > 0) {
                Payments::record(
                    $gym,
                    ['gym_member_id' => null, 'membership_id' => null, 'gym_drop_in_id' => $dropIn->id],
                    $amount,
                    'drop_in',
                    'cash',
                    $type->name,
                    $now,
                    $by
                );
            }

            return $dropIn;
        });
    }

    /** A replayed amount in cents: a number (or numeric text) of 0 or more, rounded to the cent; null otherwise. */
    private static function replayedAmount(mixed $value): ?int
    {
        if (is_string($value)) {
            $value = trim($value);
            if (! is_numeric($value)) {
                return null;
            }
        } elseif (! is_int($value) && ! is_float($value)) {
            return null;
        }
        // decimal(12, 2) holds up to 9999999999.99; look before counting cents in an int.
        $number = (float) $value;
        if (! is_finite($number) || $number < 0 || $number >= 1e10) {
            return null;
        }

        $cents = Money::cents($value);

        return $cents <= 999999999999 ? $cents : null;
    }

    public function cancel(Gym $gym, string $dropInId, ?int $by, ?DateTimeInterface $at = null): DropIn
    {
        $now = Carbon::instance($at ?? Carbon::now());

        return DB::transaction(static function () use ($gym, $dropInId, $by, $now): DropIn {
            $dropIn = DropIn::query()->where('gym_id', $gym->id)->whereKey($dropInId)->lockForUpdate()->first()
                ?? throw new ApiException(404, 'not_found', __('members.errors.drop_in_not_found'));
            if ($dropIn->canceled_at !== null) {
                throw new ApiException(422, 'drop_in_already_canceled', __('members.errors.drop_in_already_canceled'));
            }
            $dropIn->forceFill(['canceled_at' => $now, 'canceled_by' => $by])->save();
            Payment::query()->where('gym_id', $gym->id)->where('gym_drop_in_id', $dropIn->id)->where('status', Payment::SUCCEEDED)
                ->update(['status' => Payment::REFUNDED, 'refunded_at' => $now, 'refund_reason' => self::CANCEL_REASON, 'updated_at' => Carbon::now()]);

            return $dropIn;
        });
    }
}
