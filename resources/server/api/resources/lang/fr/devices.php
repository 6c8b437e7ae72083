<?php

return [
    'not_found' => "Cet appareil n'existe pas.",
    'serial_taken' => 'Un appareil avec ce numéro de série est déjà enregistré.',
    'serial_format' => 'Le numéro de série ne peut contenir que des lettres, des chiffres et des tirets.',
    'unknown_section' => 'Choisissez une section de cette salle.',
    'user_not_found' => "Cet identifiant n'est pas sur l'appareil.",
    'member_not_found' => "Ce membre n'existe pas.",
    'pin_not_on_device' => "Aucun appareil de la salle n'a cet identifiant.",
    'pin_taken' => "Un autre membre a déjà cet identifiant d'appareil.",
    'no_devices' => "La salle n'a pas encore de lecteur d'empreintes.",
    'sharing_off' => "Activez d'abord le partage des empreintes.",
    'unknown_user' => "Personne dans la salle n'a cet identifiant d'appareil.",
    'new_address' => "L'appareil s'est connecté depuis une nouvelle adresse : :address (avant : :before).",

    'geofence_needs_location' => "Renseignez d'abord la position de la salle dans son profil pour choisir le pointage par position.",

    'attributes' => [
        'name' => 'nom',
        'serial_number' => 'numéro de série',
        'section_id' => 'porte',
        'direction' => 'sens',
        'pin' => "identifiant d'appareil",
        'device_id' => 'appareil',
        'share_fingerprints' => 'partage des empreintes',
        'device_removal_days' => 'jours avant retrait',
        'allow_face_checkin' => 'reconnaissance faciale',
        'self_checkin_mode' => 'pointage par le membre',
        'geofence_radius_m' => 'rayon',
        'allow_member_qr' => "QR codes de l'application",
        'allow_card' => 'cartes imprimées',
        'allow_checkin_code' => 'codes de pointage',
        'q' => 'recherche',
        'linked' => 'filtre',
    ],
];
