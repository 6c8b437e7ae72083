<?php

return [
    'since_invalid' => 'This is not a valid time. Give the time of the last copy, as the server answered it.',

    // Names of the ways a visit was recorded.
    'methods' => [
        'qr' => 'Member pass',
        'member_qr' => 'Member pass',
        'card' => 'Card',
        'badge' => 'Badge',
        'nfc' => 'Badge',
        'code' => 'Code',
        'manual' => 'By hand',
        'face' => 'Face',
        'fingerprint' => 'Fingerprint',
        'biometric' => 'Fingerprint',
        'panel' => 'Door panel',
        'box' => 'Door box',
    ],
];
