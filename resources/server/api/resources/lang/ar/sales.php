<?php

return [

    'fields' => [
        'invalid' => 'بعض الحقول تحتاج إلى تصحيح.',
        'productUnavailable' => 'هذا المنتج لم يعد معروضًا للبيع.',
        'quantityPieces' => 'يحتوي السطر على 1 إلى 100 قطعة.',
        'quantityGrams' => 'سطر البيع بالوزن من 1 غ إلى 100 كغ.',
        'discountTooLarge' => 'التخفيض أكبر من المجموع الفرعي.',
        'memberNotFound' => 'هذا العضو غير موجود أو تم حذفه.',
        'amountPaidNeedsMember' => 'الدفع الجزئي مع تسجيل الباقي دَينًا خاص بالأعضاء: اختر العضو أولًا.',
        'amountPaidTooLarge' => 'المبلغ المدفوع أكبر من المجموع.',
        'cashReceivedTooLow' => 'المبلغ النقدي المستلم أقل من المبلغ المطلوب.',
        'saleTooLarge' => 'هذه البيعة كبيرة جدًا ولا يمكن تسجيلها.',
        'onlyLeft' => 'لم يبقَ في المخزون سوى :count.',
        'onlyLeftWeight' => 'لم يبقَ في المخزون سوى :weight.',
        'refundItemUnknown' => 'هذا السطر ليس من هذه البيعة.',
        'refundLeft' => 'يمكن إرجاع :count فقط.',
        'refundLeftWeight' => 'يمكن إرجاع :weight فقط.',
    ],

    'errors' => [
        'price_override_forbidden' => 'تغيير الأسعار أو منح التخفيضات خاص بمسؤولي المتجر.',
        'out_of_stock' => 'بعض المنتجات غير متوفرة في المخزون بهذه الكمية.',
        'cash_already_open' => 'الصندوق مفتوح بالفعل.',
        'cash_not_open' => 'الصندوق غير مفتوح.',
        'order_not_found' => 'هذا الطلب غير موجود.',
        'order_not_pending' => 'هذا الطلب لم يعد في الانتظار: تم تسليمه أو إلغاؤه من قبل.',
        'order_not_completed' => 'لا يمكن استرجاع المبلغ إلا لبيعة مكتملة.',
        'order_fully_refunded' => 'تم استرجاع هذه البيعة بالكامل من قبل.',
    ],

    'weight' => [
        'kg' => ':value كغ',
        'g' => ':value غ',
        'decimal' => ',',
    ],

    'attributes' => [
        'items' => 'المنتجات',
        'items.*' => 'المنتج',
        'items.*.product_id' => 'المنتج',
        'items.*.quantity' => 'الكمية',
        'items.*.unit_price' => 'السعر',
        'discount' => 'التخفيض',
        'gym_member_id' => 'العضو',
        'amount_paid' => 'المبلغ المدفوع',
        'payment_method' => 'طريقة الدفع',
        'cash_received' => 'النقد المستلم',
        'note' => 'الملاحظة',
        'opening_float' => 'رصيد الافتتاح',
        'counted_cash' => 'النقد المعدود',
        'page' => 'الصفحة',
        'items.*.item_id' => 'السطر',
        'restock' => 'الإرجاع إلى الرفّ',
        'reason' => 'السبب',
        'status' => 'الحالة',
        'date' => 'التاريخ',
        'number' => 'رقم البيعة',
        'per_page' => 'عدد الأسطر في الصفحة',
    ],
];
