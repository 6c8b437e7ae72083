<?php

return [
    'forbidden' => 'هذا مخصّص لمسؤولي المنصّة فقط.',
    'gym_not_found' => 'هذه القاعة غير موجودة.',
    'user_not_found' => 'هذا الحساب غير موجود.',
    'super_admin_unbannable' => 'لا يمكن حظر مسؤول المنصّة.',
];
