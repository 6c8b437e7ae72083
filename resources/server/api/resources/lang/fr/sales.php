<?php

return [

    'fields' => [
        'invalid' => 'Certains champs sont à corriger.',
        'productUnavailable' => "Ce produit n'est plus en vente.",
        'quantityPieces' => 'Une ligne compte de 1 à 100 pièces.',
        'quantityGrams' => 'Une ligne au poids va de 1 g à 100 kg.',
        'discountTooLarge' => 'La remise dépasse le sous-total.',
        'memberNotFound' => "Ce membre n'existe pas ou a été supprimé.",
        'amountPaidNeedsMember' => "Seul un membre peut payer une partie maintenant et devoir le reste : choisissez d'abord le membre.",
        'amountPaidTooLarge' => 'Le montant payé dépasse le total.',
        'cashReceivedTooLow' => 'Les espèces reçues sont inférieures au montant à payer.',
        'saleTooLarge' => 'Cette vente est trop importante pour être enregistrée.',
        'onlyLeft' => 'Plus que :count en stock.',
        'onlyLeftWeight' => 'Plus que :weight en stock.',
        'refundItemUnknown' => "Cette ligne ne fait pas partie de cette vente.",
        'refundLeft' => 'Vous ne pouvez reprendre que :count.',
        'refundLeftWeight' => 'Vous ne pouvez reprendre que :weight.',
    ],

    'errors' => [
        'price_override_forbidden' => 'Seuls les responsables de la boutique peuvent changer les prix ou faire une remise.',
        'out_of_stock' => "Certains produits ne sont pas en stock dans cette quantité.",
        'cash_already_open' => 'La caisse est déjà ouverte.',
        'cash_not_open' => "La caisse n'est pas ouverte.",
        'order_not_found' => "Cette commande n'existe pas.",
        'order_not_pending' => "Cette commande n'est plus en attente : elle a déjà été remise ou annulée.",
        'order_not_completed' => 'Seule une vente terminée peut être remboursée.',
        'order_fully_refunded' => 'Cette vente a déjà été entièrement remboursée.',
    ],

    'weight' => [
        'kg' => ':value kg',
        'g' => ':value g',
        'decimal' => ',',
    ],

    'attributes' => [
        'items' => 'produits',
        'items.*' => 'produit',
        'items.*.product_id' => 'produit',
        'items.*.quantity' => 'quantité',
        'items.*.unit_price' => 'prix',
        'discount' => 'remise',
        'gym_member_id' => 'membre',
        'amount_paid' => 'montant payé',
        'payment_method' => 'mode de paiement',
        'cash_received' => 'espèces reçues',
        'note' => 'note',
        'opening_float' => 'fond de caisse',
        'counted_cash' => 'espèces comptées',
        'page' => 'page',
        'items.*.item_id' => 'ligne',
        'restock' => 'remettre en rayon',
        'reason' => 'motif',
        'status' => 'statut',
        'date' => 'date',
        'number' => 'numéro de vente',
        'per_page' => 'taille de page',
    ],
];
