<?php

return [
    'errors' => [
        'product_not_found' => 'This product does not exist or was deleted.',
        'stock_not_tracked' => "This product's stock is not counted.",
        'not_enough_stock' => 'There is not that much in stock to remove.',
        'stock_changed' => 'The stock changed meanwhile. Check it and try again.',
    ],
    'sku_taken' => 'Another product already has this code.',
    'reason_adding' => 'When adding stock, choose a delivery or a correction.',
    'reason_removing' => 'When removing stock, choose damaged, expired, lost or a correction.',

    'attributes' => [
        'name' => 'name',
        'category' => 'category',
        'unit' => 'sold by',
        'weight_presets' => 'quick weights',
        'weight_presets.*' => 'quick weight',
        'price' => 'price',
        'cost_price' => 'cost',
        'stock' => 'stock',
        'low_stock_at' => 'alert level',
        'expires_on' => 'expiry date',
        'description' => 'description',
        'is_active' => 'visible',
        'sku' => 'code',
        'image' => 'photo',
        'remove_image' => 'remove photo',
        'change' => 'quantity',
        'reason' => 'reason',
        'note' => 'note',
    ],
];
