<?php

return [

    'fields' => [
        'invalid' => 'Certains champs sont à corriger.',
        'nameRequired' => 'Saisissez le nom complet.',
        'phoneInvalid' => 'Ce numéro de téléphone semble trop court.',
        'birthDateInvalid' => 'La date de naissance doit être dans le passé.',
        'checkinCodeFormat' => "Le code d'entrée comporte 4 chiffres.",
        'checkinCodeTaken' => 'Un autre membre a déjà ce code.',
        'badgeNumberFormat' => 'Le numéro de carte ne doit contenir que des chiffres.',
        'badgeNumberTaken' => 'Un autre membre a déjà cette carte.',
        'devicePinTaken' => 'Un autre membre a déjà cet identifiant d’empreinte.',
        'idTaken' => 'Cet enregistrement existe déjà. Rechargez la page pour le voir.',
    ],

    'errors' => [
        'member_not_found' => "Ce membre n'existe pas ou a été supprimé.",
        'membership_not_found' => "Cet abonnement n'existe pas.",
        'plan_not_found' => "Cette formule n'existe plus.",
        'group_not_found' => "Ce groupe n'existe plus.",
        'group_full' => 'Ce groupe est complet.',
        'duration_required' => 'Indiquez une durée ou une date de fin.',
        'end_before_start' => 'La date de fin est avant la date de début.',
        'paid_more_than_price' => 'Le montant payé dépasse le prix.',
        'membership_not_active' => 'Seul un abonnement actif peut être annulé.',
    ],


];
