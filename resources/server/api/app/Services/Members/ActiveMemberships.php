<?php

namespace App\Services\Members;

use App\Models\Membership;
use Illuminate\Database\Query\Builder;

/**
 * When a membership lets its member in on a day: status active, the day
 * within start_date..end_date (both included), and sessions left (an
 * unlimited one, sessions_total null, always has some). The members list,
 * the sale's group check and the groups' member counts all narrow their
 * queries with this one definition; Membership::activeOn is the same rule
 * on one loaded row.
 */
final class ActiveMemberships
{
    /**
     * Narrows a query of memberships to those active on the day.
     *
     * @param  string  $as  the memberships' table name or alias in the query, with its dot ("ms."), or "" when unqualified
     */
    public static function on(Builder $memberships, string $day, string $as = ''): Builder
    {
        return $memberships->where($as . 'status', Membership::ACTIVE)
            ->where($as . 'start_date', '<=', $day)
            ->where($as . 'end_date', '>=', $day)
            ->where(static fn (Builder $q) => $q->whereNull($as . 'sessions_total')->orWhereColumn($as . 'sessions_used', '<', $as . 'sessions_total'));
    }
}
