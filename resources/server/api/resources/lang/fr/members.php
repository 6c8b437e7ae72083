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
        'amountInvalid' => 'Saisissez un montant d\'au moins 1.',
        'photoType' => 'Choisissez une photo JPEG, PNG ou WebP.',
        'photoTooLarge' => 'La photo est trop lourde (:mb Mo au maximum).',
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
        'membership_locked' => 'Un abonnement annulé ne peut pas être modifié.',
        'no_debt' => 'Ce membre ne doit rien.',
        'payment_exceeds_debt' => 'Le paiement dépasse ce que doit le membre.',
        'debt_has_payments' => 'Cette dette a reçu des paiements et reste, pour la comptabilité.',
        'debt_not_found' => 'Cette dette n\'existe pas.',
        'drop_in_type_not_found' => 'Ce type de séance n\'existe plus.',
        'drop_in_not_found' => 'Cette séance n\'existe pas.',
        'drop_in_already_canceled' => 'Cette séance est déjà annulée.',
        'member_has_app' => 'Ce membre utilise déjà l\'application.',
        'member_has_no_app' => 'Ce membre n\'utilise pas l\'application.',
        'too_many_codes' => 'Trop de codes ont été donnés pour ce membre depuis une heure. Réessayez plus tard.',
        'not_editor_device' => 'Cet appareil n\'est pas l\'appareil éditeur de la salle : les modifications faites sans internet ne sont plus acceptées.',
    ],


];
