<?php

return [
    'not_found' => "Ce membre du personnel n'existe pas.",
    'already_staff' => 'Cette personne fait déjà partie de votre personnel.',
    'owner_locked' => "Personne ne peut donner ni retirer le rôle de propriétaire.",
    'self_locked' => 'Vous ne pouvez pas modifier ni retirer votre propre place dans le personnel.',
    'managers_only_owner' => 'Seul le propriétaire peut ajouter, modifier ou retirer des gérants.',
    'unknown_role' => 'Choisissez gérant, réceptionniste ou coach.',
    'account_details_required' => 'Aucun compte trouvé. Saisissez un nom et un mot de passe provisoire pour en créer un.',
    'account_field_required' => 'Remplissez ce champ pour créer le compte.',
    'login_invalid' => 'Saisissez un numéro de téléphone ou une adresse e-mail valide.',

    'attributes' => [
        'login' => 'téléphone ou e-mail',
        'role' => 'rôle',
        'name' => 'nom complet',
        'password' => 'mot de passe provisoire',
    ],
];
