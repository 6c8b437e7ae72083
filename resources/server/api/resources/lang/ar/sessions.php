<?php

return [
    'type_not_found' => 'نوع الحصة هذا غير موجود.',
    'type_name_taken' => 'يوجد نوع حصة بهذا الاسم بالفعل.',
    'date_invalid' => 'اختر يومًا مكتوبًا بالصيغة YYYY-MM-DD.',
    'amount_invalid' => 'يجب أن يكون المبلغ رقمًا يساوي 0 أو أكثر.',

    'attributes' => [
        'name' => 'الاسم',
        'price' => 'السعر',
        'is_active' => 'متاح',
        'date' => 'اليوم',
        'photo' => 'الصورة',
        'amount' => 'المبلغ',
    ],
];
