<?php

return [
    'errors' => [
        'supplier_not_found' => 'This supplier does not exist or was deleted.',
        'invalid' => 'Some lines cannot be recorded.',
    ],
    'supplier_taken' => 'Another supplier already has this name.',
    'product_unavailable' => 'This product does not exist or was deleted.',
    'not_tracked' => "This product's stock is not counted.",
    'inactive' => 'This product is hidden: show it again to count it.',
    'listed_twice' => 'This product is counted twice.',

    'attributes' => [
        'supplier_id' => 'supplier',
        'supplier_name' => 'supplier',
        'note' => 'note',
        'items' => 'products',
        'items.*.product_id' => 'product',
        'items.*.quantity' => 'quantity',
        'items.*.unit_cost' => 'unit cost',
        'items.*.expires_on' => 'expiry date',
        'items.*.counted' => 'counted',
        'name' => 'name',
        'phone' => 'phone',
        'start_date' => 'start date',
        'end_date' => 'end date',
    ],
];
