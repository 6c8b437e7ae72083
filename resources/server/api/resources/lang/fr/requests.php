<?php

return [

    'errors' => [
        'request_not_found' => "Cette demande n'existe pas.",
        'request_not_pending' => 'Cette demande a déjà été traitée.',
        'request_member_in_bin' => 'Le membre concerné par ce renouvellement est dans la corbeille. Restaurez-le d’abord.',
        'request_member_gone' => 'Le membre concerné par ce renouvellement a été supprimé définitivement.',
        'request_user_gone' => "Le compte de l'application qui a envoyé cette demande n'existe plus.",
        'no_id_card' => "Aucune pièce d'identité n'a été envoyée.",
    ],

];
