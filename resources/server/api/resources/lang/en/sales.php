<?php

return [

    'fields' => [
        'invalid' => 'Some fields need to be corrected.',
        'productUnavailable' => 'This product is no longer on sale.',
        'quantityPieces' => 'A line holds 1 to 100 pieces.',
        'quantityGrams' => 'A weighed line holds 1 g to 100 kg.',
        'discountTooLarge' => 'The discount is more than the subtotal.',
        'memberNotFound' => 'This member does not exist or was deleted.',
        'amountPaidNeedsMember' => 'Only a member can pay part now and owe the rest: choose the member first.',
        'amountPaidTooLarge' => 'The amount paid is more than the total.',
        'cashReceivedTooLow' => 'The cash received is less than the amount to pay.',
        'saleTooLarge' => 'This sale is too large to be recorded.',
        'onlyLeft' => 'Only :count left in stock.',
        'onlyLeftWeight' => 'Only :weight left in stock.',
    ],

    'errors' => [
        'price_override_forbidden' => 'Only shop managers can change prices or give discounts.',
        'out_of_stock' => 'Some products are not in stock in that quantity.',
        'cash_already_open' => 'The drawer is already open.',
        'cash_not_open' => 'The drawer is not open.',
    ],

    'weight' => [
        'kg' => ':value kg',
        'g' => ':value g',
        'decimal' => '.',
    ],

    'attributes' => [
        'items' => 'products',
        'items.*' => 'product',
        'items.*.product_id' => 'product',
        'items.*.quantity' => 'quantity',
        'items.*.unit_price' => 'price',
        'discount' => 'discount',
        'gym_member_id' => 'member',
        'amount_paid' => 'amount paid',
        'payment_method' => 'payment method',
        'cash_received' => 'cash received',
        'note' => 'note',
        'opening_float' => 'float',
        'counted_cash' => 'cash counted',
        'page' => 'page',
    ],
];
