<?php

return [
    'errors' => [
        'supplier_not_found' => 'هذا المورّد غير موجود أو تم حذفه.',
        'invalid' => 'بعض الأسطر لا يمكن تسجيلها.',
    ],
    'supplier_taken' => 'يوجد مورّد آخر بهذا الاسم.',
    'product_unavailable' => 'هذا المنتج غير موجود أو تم حذفه.',
    'not_tracked' => 'مخزون هذا المنتج غير محسوب.',
    'inactive' => 'هذا المنتج مخفي: أظهره من جديد لجرده.',
    'listed_twice' => 'هذا المنتج مذكور مرتين في الجرد.',

    'attributes' => [
        'supplier_id' => 'المورّد',
        'supplier_name' => 'المورّد',
        'note' => 'ملاحظة',
        'items' => 'المنتجات',
        'items.*.product_id' => 'المنتج',
        'items.*.quantity' => 'الكمية',
        'items.*.unit_cost' => 'سعر الوحدة',
        'items.*.expires_on' => 'تاريخ انتهاء الصلاحية',
        'items.*.counted' => 'الكمية المعدودة',
        'name' => 'الاسم',
        'phone' => 'الهاتف',
        'start_date' => 'تاريخ البداية',
        'end_date' => 'تاريخ النهاية',
    ],
];
