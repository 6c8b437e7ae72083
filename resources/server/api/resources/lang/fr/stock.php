<?php

return [
    'errors' => [
        'supplier_not_found' => "Ce fournisseur n'existe pas ou a été supprimé.",
        'invalid' => "Certaines lignes ne peuvent pas être enregistrées.",
    ],
    'supplier_taken' => 'Un autre fournisseur porte déjà ce nom.',
    'product_unavailable' => "Ce produit n'existe pas ou a été supprimé.",
    'not_tracked' => "Le stock de ce produit n'est pas suivi.",
    'inactive' => "Ce produit est masqué : affichez-le à nouveau pour le compter.",
    'listed_twice' => 'Ce produit est compté deux fois.',

    'attributes' => [
        'supplier_id' => 'fournisseur',
        'supplier_name' => 'fournisseur',
        'note' => 'note',
        'items' => 'produits',
        'items.*.product_id' => 'produit',
        'items.*.quantity' => 'quantité',
        'items.*.unit_cost' => "coût unitaire",
        'items.*.expires_on' => "date d'expiration",
        'items.*.counted' => 'quantité comptée',
        'name' => 'nom',
        'phone' => 'téléphone',
        'start_date' => 'date de début',
        'end_date' => 'date de fin',
    ],
];
