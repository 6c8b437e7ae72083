<?php

return [
    'date_invalid' => 'اختر يومًا مكتوبًا بالصيغة YYYY-MM-DD.',
    'date_in_future' => 'هذا اليوم لم يأتِ بعد.',
    'reason_too_long' => 'لا يمكن أن يتجاوز السبب 255 حرفًا.',
    'already_voided' => 'هذا الدخول ملغى بالفعل.',
];
