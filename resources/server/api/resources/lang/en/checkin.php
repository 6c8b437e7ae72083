<?php

return [

    'reasons' => [
        'granted' => 'Welcome! Check-in saved.',
        'granted_again' => 'Welcome back! Already counted today.',
        'granted_pass' => 'Welcome! Counted at the door of the section.',
        'already_checked_in' => 'Already checked in recently.',
        'invalid_code' => 'Invalid code.',
        'expired_code' => 'This code has expired. Ask the member to refresh their pass.',
        'member_not_found' => 'No member has this code or card.',
        'method_disabled' => 'This check-in method is turned off for this gym.',
        'member_blocked' => 'This member is blocked.',
        'membership_not_started' => 'The membership has not started yet.',
        'sessions_exhausted' => 'No sessions left on this pack.',
        'no_active_membership' => 'No active membership.',
        'day_not_allowed' => 'The plan does not allow entry today.',
        'outside_allowed_hours' => 'Outside the plan\'s hours.',
        'outside_group_schedule' => 'Outside the group\'s class times.',
        'weekly_limit_reached' => 'Weekly visit limit reached.',
        'section_not_in_plan' => 'The membership does not cover this section.',
        'face_checkin_disabled' => 'Face check-in is turned off for this gym.',
        'no_face_template' => 'This member has not saved their face.',
    ],

    'fields' => [
        'badge_format' => 'The card number is 1 to 20 digits.',
        'section_unknown' => 'This section does not exist in this gym.',
    ],

    'too_many_attempts' => 'Too many wrong codes. Try again in :seconds second.|Too many wrong codes. Try again in :seconds seconds.',

];
