<?php

return [
    'model_mismatch' => "Ce visage a été pris avec un autre modèle de reconnaissance (ce serveur utilise :model). Mettez à jour le logiciel ou l'application, puis reprenez le visage.",
    'consent_required' => "Le membre doit accepter l'enregistrement de son visage.",
    'embeddings_list' => 'Envoyez les prises du visage sous forme de liste.',
    'embedding_invalid' => 'Chaque prise du visage doit compter :count nombres (base64 de flottants 32 bits), tous valides.',

    'attributes' => [
        'consent' => 'consentement',
        'model' => 'modèle de reconnaissance',
        'embeddings' => 'prises du visage',
        'embeddings.*' => 'prise du visage',
    ],
];
