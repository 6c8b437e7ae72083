<?php

return [
    'errors' => [
        'product_not_found' => "Ce produit n'existe pas ou a été supprimé.",
        'stock_not_tracked' => "Le stock de ce produit n'est pas suivi.",
        'not_enough_stock' => "Il n'y a pas autant en stock à retirer.",
        'stock_changed' => 'Le stock a changé entre-temps. Vérifiez-le et réessayez.',
    ],
    'sku_taken' => 'Un autre produit a déjà ce code.',
    'reason_adding' => 'Pour un ajout de stock, choisissez une livraison ou une correction.',
    'reason_removing' => 'Pour un retrait de stock, choisissez abîmé, périmé, perdu ou une correction.',

    'attributes' => [
        'name' => 'nom',
        'category' => 'catégorie',
        'unit' => 'vendu à',
        'weight_presets' => 'poids rapides',
        'weight_presets.*' => 'poids rapide',
        'price' => 'prix',
        'cost_price' => "prix d'achat",
        'stock' => 'stock',
        'low_stock_at' => "seuil d'alerte",
        'expires_on' => "date d'expiration",
        'description' => 'description',
        'is_active' => 'visible',
        'sku' => 'code',
        'image' => 'photo',
        'remove_image' => 'retirer la photo',
        'change' => 'quantité',
        'reason' => 'motif',
        'note' => 'note',
    ],
];
