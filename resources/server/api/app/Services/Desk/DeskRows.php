<?php

namespace App\Services\Desk;

use App\Models\Gym;
use App\Support\Money;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use stdClass;

/**
 * The rows of the desk exports, from the tables' raw rows (query builder
 * results). Their fields are those of the rows the desk itself makes when
 * it works offline, so that a row from the server and one made on the desk
 * are read alike: money as JSON numbers, calendar dates as 'YYYY-MM-DD',
 * instants as ISO 8601 UTC, JSON lists decoded, and the staff who recorded
 * something as {id, name} (null when unknown). One instance serves one
 * export: it remembers the staff names it looked up.
 */
final class DeskRows
{
    /** @var array<int, array{id: int, name: string}|null> */
    private array $people = [];

    /** Address of the public disk's root, with its final "/". */
    private string $files;

    /** @var array<string, string> check-in method to its name in the request's language */
    private array $methods;

    public function __construct(Gym $gym)
    {
        $this->files = rtrim(asset('storage'), '/') . '/';
        $methods = __('desk.methods');
        $this->methods = is_array($methods) ? $methods : [];
        $staff = DB::table('gym_staff')->join('users', 'users.id', '=', 'gym_staff.user_id')
            ->where('gym_staff.gym_id', $gym->id)->get(['users.id', 'users.name']);
        foreach ($staff as $user) {
            $this->people[(int) $user->id] = ['id' => (int) $user->id, 'name' => (string) $user->name];
        }
    }

    /** @return array<string, mixed> */
    public function member(stdClass $m): array
    {
        return [
            'id' => $m->id,
            'gym_id' => (int) $m->gym_id,
            'member_number' => (int) $m->member_number,
            'full_name' => $m->full_name,
            'phone' => $m->phone,
            'gender' => $m->gender,
            'date_of_birth' => self::date($m->date_of_birth),
            'guardian_name' => $m->guardian_name,
            'guardian_phone' => $m->guardian_phone,
            'license_number' => $m->license_number,
            'license_expires_on' => self::date($m->license_expires_on),
            'medical_expires_on' => self::date($m->medical_expires_on),
            'notes' => $m->notes,
            'photo' => $this->file($m->photo),
            'card_code' => $m->card_code,
            'checkin_code' => $m->checkin_code,
            'badge_number' => $m->badge_number,
            'device_pin' => $m->device_pin,
            'status' => $m->status,
            'has_app' => $m->user_id !== null,
            'document_issues' => self::list($m->document_issues) ?? [],
            'joined_at' => self::instant($m->joined_at),
            'last_checkin_at' => self::instant($m->last_checkin_at),
            'checkins_count' => (int) $m->checkins_count,
            'created_at' => self::instant($m->created_at),
        ];
    }

    /**
     * @param  int  $visitsThisWeek  the membership's visits since the week's start
     * @return array<string, mixed>
     */
    public function membership(stdClass $ms, int $visitsThisWeek): array
    {
        return [
            'id' => $ms->id,
            'user_id' => $ms->user_id !== null ? (int) $ms->user_id : null,
            'gym_id' => (int) $ms->gym_id,
            'gym_member_id' => $ms->gym_member_id,
            'plan_id' => $ms->plan_id,
            'group_id' => $ms->group_id,
            'start_date' => self::date($ms->start_date),
            'end_date' => self::date($ms->end_date),
            'status' => $ms->status,
            'payment_status' => $ms->payment_status,
            'payment_method' => $ms->payment_method,
            'amount_paid' => self::money($ms->amount_paid),
            'price' => self::money($ms->price),
            'discount_amount' => self::money($ms->discount_amount),
            'sessions_total' => self::int($ms->sessions_total),
            'sessions_used' => (int) $ms->sessions_used,
            'allowed_days' => self::list($ms->allowed_days),
            'time_slots' => self::list($ms->time_slots),
            'weekly_limit' => self::int($ms->weekly_limit),
            'section_ids' => self::list($ms->section_ids),
            'visits_this_week' => $visitsThisWeek,
            'notes' => $ms->notes,
            'canceled_at' => self::instant($ms->canceled_at),
            'cancellation_reason' => $ms->cancellation_reason,
            'approved_by' => $this->person($ms->approved_by),
            'created_at' => self::instant($ms->created_at),
        ];
    }

    /** A debt, read with the plan name of its membership (`plan_name`, null without one). */
    public function debt(stdClass $d): array
    {
        return [
            'id' => $d->id,
            'gym_member_id' => $d->gym_member_id,
            'membership_id' => $d->membership_id,
            'membership' => $d->membership_id !== null ? ['id' => $d->membership_id, 'plan_name' => $d->plan_name] : null,
            'amount' => self::money($d->amount),
            'paid_amount' => self::money($d->paid_amount),
            'remaining' => self::money($d->remaining),
            'description' => $d->description,
            'created_by' => $this->person($d->created_by),
            'settled_at' => self::instant($d->settled_at),
            'created_at' => self::instant($d->created_at),
        ];
    }

    /** @return array<string, mixed> */
    public function payment(stdClass $p): array
    {
        return [
            'id' => $p->id,
            'gym_member_id' => $p->gym_member_id,
            'membership_id' => $p->membership_id,
            'gym_drop_in_id' => $p->gym_drop_in_id,
            'amount' => self::money($p->amount),
            'currency' => $p->currency,
            'status' => $p->status,
            'payment_method' => $p->payment_method,
            'description' => $p->description,
            'source' => $p->source,
            'paid_at' => self::instant($p->paid_at),
            'recorded_by' => $this->person($p->recorded_by),
            'refunded_at' => self::instant($p->refunded_at),
            'refund_reason' => $p->refund_reason,
            'created_at' => self::instant($p->created_at),
        ];
    }

    /** @return array<string, mixed> */
    public function checkin(stdClass $c): array
    {
        return [
            'id' => $c->id,
            'gym_member_id' => $c->gym_member_id,
            'membership_id' => $c->membership_id,
            'checked_in_at' => self::instant($c->occurred_at),
            'method' => $c->method,
            'method_label' => $this->methodLabel((string) $c->method),
            'section_id' => $c->section_id,
            'is_voided' => $c->voided_at !== null,
            'voided_at' => self::instant($c->voided_at),
            'void_reason' => $c->void_reason ?? null,
            'recorded_by' => $this->person($c->recorded_by),
        ];
    }

    /** @return array<string, mixed> */
    public function dropIn(stdClass $d): array
    {
        return [
            'id' => $d->id,
            'gym_id' => (int) $d->gym_id,
            'gym_drop_in_type_id' => $d->gym_drop_in_type_id,
            'type_name' => $d->type_name,
            'amount' => self::money($d->amount),
            'name' => $d->name,
            'phone' => $d->phone,
            'photo' => $this->file($d->photo),
            'occurred_at' => self::instant($d->occurred_at),
            'recorded_by' => $this->person($d->recorded_by),
            'canceled_at' => self::instant($d->canceled_at),
            'canceled_by' => $this->person($d->canceled_by),
        ];
    }

    /** @return array<string, mixed> */
    public function dropInType(stdClass $t): array
    {
        return [
            'id' => $t->id,
            'name' => $t->name,
            'price' => self::money($t->price),
            'is_active' => (bool) $t->is_active,
            'deleted' => $t->deleted_at !== null,
        ];
    }

    /** {id, name} of a user, or null. */
    public function person(mixed $id): ?array
    {
        if ($id === null) {
            return null;
        }
        $id = (int) $id;
        if (! array_key_exists($id, $this->people)) {
            $name = DB::table('users')->where('id', $id)->value('name');
            $this->people[$id] = $name !== null ? ['id' => $id, 'name' => (string) $name] : null;
        }

        return $this->people[$id];
    }

    /** The translated name of a check-in method ("Card", "Face"...), the method itself when unknown. */
    public function methodLabel(string $method): string
    {
        return $this->methods[$method] ?? $method;
    }

    public static function money(mixed $value): float|int
    {
        // Columns hold two-decimal texts ("1500.50"), exact as floats times 100.
        if (is_string($value) && preg_match('/^-?\d{1,12}\.\d\d$/D', $value) === 1) {
            return Money::value((int) round(((float) $value) * 100));
        }

        return Money::value(Money::cents($value ?? 0));
    }

    /** A stored instant as ISO 8601 UTC ("2026-03-10T09:30:00Z"), or null. */
    public static function instant(mixed $value): ?string
    {
        if ($value === null || $value === '') {
            return null;
        }
        $text = (string) $value;
        if (strlen($text) === 19 && $text[10] === ' ') {
            return substr($text, 0, 10) . 'T' . substr($text, 11) . 'Z';
        }
        // Kept to the millisecond; answered to the second like the others.
        if (strlen($text) === 23 && $text[10] === ' ' && $text[19] === '.') {
            return substr($text, 0, 10) . 'T' . substr($text, 11, 8) . 'Z';
        }

        return Carbon::parse($text, 'UTC')->setTimezone('UTC')->toIso8601ZuluString();
    }

    /** A stored calendar date as 'YYYY-MM-DD', or null. */
    public static function date(mixed $value): ?string
    {
        return $value === null || $value === '' ? null : substr((string) $value, 0, 10);
    }

    public static function int(mixed $value): ?int
    {
        return $value === null ? null : (int) $value;
    }

    /** A JSON list column decoded (null stays null). */
    public static function list(mixed $value): ?array
    {
        if ($value === null || $value === '') {
            return null;
        }
        $decoded = is_string($value) ? json_decode($value, true) : $value;

        return is_array($decoded) ? $decoded : null;
    }

    /** The public address of a file on the public disk, or null. */
    public function file(mixed $path): ?string
    {
        return $path !== null && $path !== '' ? $this->files . $path : null;
    }
}
