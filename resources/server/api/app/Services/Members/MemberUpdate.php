<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;

/**
 * Changes a member's own fields: only those the body holds, put in stored
 * form and checked by MemberFields (a present empty text clears a field;
 * a present `full_name` must not be blank). Blocking and unblocking are
 * edits of `status`.
 */
final class MemberUpdate
{
    public function __construct(private MemberFields $fields)
    {
    }

    /** @param array<string, mixed> $body the validated body */
    public function update(Gym $gym, Member $member, array $body): Member
    {
        $member->forceFill($this->fields->fromBody($gym, $body, $member->id))->save();

        return $member;
    }
}
