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
        'refundItemUnknown' => 'This line is not part of this sale.',
        'refundLeft' => 'Only :count can be returned.',
        'refundLeftWeight' => 'Only :weight can be returned.',
    ],

    'errors' => [
        'price_override_forbidden' => 'Only shop managers can change prices or give discounts.',
        'out_of_stock' => 'Some products are not in stock in that quantity.',
        'cash_already_open' => 'The drawer is already open.',
        'cash_not_open' => 'The drawer is not open.',
        'order_not_found' => 'This order does not exist.',
        'order_not_pending' => 'This order is no longer waiting: it was already handed over or canceled.',
        'order_not_completed' => 'Only a completed sale can be refunded.',
        'order_fully_refunded' => 'This sale was already refunded in full.',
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
        'items.*.item_id' => 'line',
        'restock' => 'put back on the shelf',
        'reason' => 'reason',
        'status' => 'status',
        'date' => 'date',
        'number' => 'sale number',
        'per_page' => 'page size',
    ],
];
