<?php

return [

    'errors' => [
        'request_not_found' => 'This request does not exist.',
        'request_not_pending' => 'This request was already decided.',
        'request_member_in_bin' => 'The member this renewal is for is in the bin. Restore them first.',
        'request_member_gone' => 'The member this renewal is for was deleted for good.',
        'request_user_gone' => 'The app account that sent this request no longer exists.',
        'no_id_card' => 'No ID card was sent.',
    ],

];
