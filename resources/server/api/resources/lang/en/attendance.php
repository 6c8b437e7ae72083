<?php

return [
    'date_invalid' => 'Choose a day written YYYY-MM-DD.',
    'date_in_future' => 'This day has not come yet.',
    'reason_too_long' => 'The reason can be 255 characters at most.',
    'already_voided' => 'This entry is already voided.',
];
