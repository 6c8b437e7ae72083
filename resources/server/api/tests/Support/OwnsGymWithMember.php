<?php

namespace Tests\Support;

use App\Models\Member;
use Illuminate\Support\Carbon;

/**
 * For feature tests about one member's rows: the owner's gym on Sunday
 * 15 March 2026 at 11:00 UTC, one member in it, and answers in English so
 * that their messages can be compared.
 */
trait OwnsGymWithMember
{
    use SignsInGymOwner;

    protected Member $member;

    /** @param array<string, mixed> $member the member's attributes beyond the factory's */
    protected function openGymWithMember(array $member = []): void
    {
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        Carbon::setTestNow('2026-03-15 11:00:00');
        $this->member = Member::factory()->gym($this->gym)->create($member);
    }
}
