<?php

return [
    'forbidden' => 'Only platform administrators can do this.',
    'gym_not_found' => 'This gym does not exist.',
    'user_not_found' => 'This account does not exist.',
    'super_admin_unbannable' => 'A platform administrator cannot be banned.',
];
