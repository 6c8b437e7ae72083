<?php

namespace App\Services\Checkin;

use App\Models\Gym;
use App\Services\Desk\DeskRows;
use App\Services\Devices\DeviceAlerts;
use App\Services\Members\DropInDay;
use App\Support\GymClock;
use DateTimeZone;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use stdClass;

/**
 * One day of the attendance page, the day being the gym's local calendar
 * day: {date, checkins, drop_ins, summary, device_alerts}. The desk answers
 * the same day from its copy when it works offline (attendance_day of the
 * desk view), so both follow these rules:
 *
 * - checkins: every visit of the day, voided ones included, newest first,
 *   each as the desk's copy holds it (DeskRows::checkin) with its reason
 *   for voiding, its section's name and its member {id, full_name, photo}
 *   (null for a member in the bin, whom the desk's copy no longer holds);
 * - drop_ins: the day's single sessions, canceled ones included, as the
 *   sessions page lists them (DropInDay);
 * - summary: total = visits not voided + sessions not canceled;
 *   unique_members = the members of the visits not voided; drop_ins = the
 *   sessions not canceled; voided = voided visits + canceled sessions;
 *   by_method = visits not voided per method; by_hour = gym-local hour
 *   ("0" to "23") to the visits not voided and sessions not canceled of it;
 * - device_alerts: the day's scans a terminal accepted that did not become
 *   a visit (DeviceAlerts).
 *
 * A fixed number of queries, whatever the size of the day.
 */
final class AttendanceDay
{
    public function __construct(private DropInDay $dropIns, private DeviceAlerts $alerts)
    {
    }

    /** @return array<string, mixed> */
    public function day(Gym $gym, string $date): array
    {
        [$from, $to] = DropInDay::bounds($gym, $date);
        $zone = GymClock::zone($gym);
        $rows = new DeskRows($gym);

        $visits = DB::table('checkins as c')->where('c.gym_id', $gym->id)
            ->where('c.occurred_at', '>=', $from)->where('c.occurred_at', '<', $to)
            ->leftJoin('gym_members as m', static function ($join): void {
                $join->on('m.id', '=', 'c.gym_member_id')->on('m.gym_id', '=', 'c.gym_id')->whereNull('m.deleted_at');
            })
            ->leftJoin('sections as s', static function ($join): void {
                $join->on('s.id', '=', 'c.section_id')->on('s.gym_id', '=', 'c.gym_id');
            })
            ->orderByDesc('c.occurred_at')->orderByDesc('c.id')
            ->get(['c.id', 'c.gym_member_id', 'c.membership_id', 'c.occurred_at', 'c.method', 'c.section_id', 'c.voided_at',
                'c.void_reason', 'c.recorded_by', 's.name as section_name', 'm.id as member_id', 'm.full_name', 'm.photo']);
        $sessions = $this->dropIns->day($gym, $date)['sessions'];

        $byMethod = [];
        $byHour = [];
        $members = [];
        $counted = 0;
        $sold = 0;
        foreach ($visits as $visit) {
            if ($visit->voided_at === null) {
                $counted++;
                $byMethod[$visit->method] = ($byMethod[$visit->method] ?? 0) + 1;
                $members[$visit->gym_member_id] = true;
                self::countHour($byHour, DeskRows::instant($visit->occurred_at), $zone);
            }
        }
        foreach ($sessions as $session) {
            if ($session['canceled_at'] === null) {
                $sold++;
                self::countHour($byHour, $session['occurred_at'], $zone);
            }
        }
        ksort($byMethod);
        ksort($byHour);

        return [
            'date' => $date,
            'checkins' => $visits->map(static fn (stdClass $c): array => self::checkin($rows, $c))->values()->all(),
            'drop_ins' => $sessions,
            'summary' => [
                'total' => $counted + $sold,
                'unique_members' => count($members),
                'drop_ins' => $sold,
                'voided' => ($visits->count() - $counted) + (count($sessions) - $sold),
                'by_method' => (object) $byMethod,
                'by_hour' => (object) $byHour,
            ],
            'device_alerts' => $this->alerts->forDay($gym, $date),
        ];
    }

    /** @return array<string, mixed> */
    private static function checkin(DeskRows $rows, stdClass $c): array
    {
        return array_merge($rows->checkin($c), [
            'void_reason' => $c->void_reason,
            'section_name' => $c->section_name,
            'member' => $c->member_id !== null ? ['id' => $c->member_id, 'full_name' => $c->full_name, 'photo' => $rows->file($c->photo)] : null,
        ]);
    }

    /**
     * Adds one to the gym-local hour of an ISO 8601 instant.
     *
     * @param  array<int|string, int>  $byHour
     */
    private static function countHour(array &$byHour, string $instant, DateTimeZone $zone): void
    {
        $hour = Carbon::parse($instant)->setTimezone($zone)->format('G');
        $byHour[$hour] = ($byHour[$hour] ?? 0) + 1;
    }
}
