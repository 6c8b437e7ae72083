<?php

return [
    'since_invalid' => "Cette heure n'est pas valide. Indiquez l'heure de la dernière copie, telle que le serveur l'a donnée.",

    // Noms des façons dont une entrée a été enregistrée.
    'methods' => [
        'qr' => 'Pass membre',
        'member_qr' => 'Pass membre',
        'card' => 'Carte',
        'badge' => 'Badge',
        'nfc' => 'Badge',
        'code' => 'Code',
        'manual' => 'À la main',
        'face' => 'Visage',
        'fingerprint' => 'Empreinte',
        'biometric' => 'Empreinte',
        'panel' => 'Centrale de porte',
        'box' => 'Boîtier de porte',
    ],
];
