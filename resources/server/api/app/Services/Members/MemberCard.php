<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;
use App\Services\Desk\DeskRows;

/**
 * What the member's printed card shows: the member, the card's QR text
 * (`card_token`, "KP1:C:" and the card code, which a scan at the door reads
 * as the member's card, App\Services\Checkin\CheckinDecider::decode), the
 * code printed under it, the check-in code when the member has one, and the
 * gym's name, code, logo and phone. The desk answers the same card from its
 * copy when it works offline.
 */
final class MemberCard
{
    public const TOKEN_PREFIX = 'KP1:C:';

    /** @return array<string, mixed> */
    public function of(Gym $gym, Member $member): array
    {
        $shown = $gym->toApi();

        return [
            'member_id' => $member->id,
            'member_number' => (int) $member->member_number,
            'full_name' => $member->full_name,
            'photo' => (new DeskRows($gym))->file($member->photo),
            'card_code' => $member->card_code,
            'card_token' => self::TOKEN_PREFIX . $member->card_code,
            'checkin_code' => $member->checkin_code,
            'gym' => ['name' => $shown['name'], 'code' => $shown['code'], 'logo' => $shown['logo'], 'phone' => $shown['phone']],
        ];
    }
}
