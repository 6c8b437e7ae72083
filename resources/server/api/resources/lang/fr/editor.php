<?php

return [
    'busy' => ":device est hors ligne ou a encore des modifications à envoyer. Attendez qu'il revienne en ligne pour qu'elles parviennent au serveur.",
    'not_editor_device' => "Cet appareil n'est plus l'appareil éditeur de la salle.",
    'device_required' => "Cette requête doit indiquer son appareil (en-tête X-Desk-Device).",
    'attributes' => ['device_name' => "nom de l'appareil", 'force' => 'forcer', 'pending' => 'modifications non envoyées', 'release' => 'libération'],
];
