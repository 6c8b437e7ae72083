<?php

return [
    'card_format' => 'A card number is 1 to 20 digits and does not start with 0.',
    'unknown_member' => 'This member is not in this gym.',
    'member_twice' => 'Each member can receive only one card.',
];
