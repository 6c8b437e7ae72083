<?php

return [
    'forbidden' => 'Seuls les administrateurs de la plateforme peuvent faire cela.',
    'gym_not_found' => "Cette salle n'existe pas.",
    'user_not_found' => "Ce compte n'existe pas.",
    'super_admin_unbannable' => 'Un administrateur de la plateforme ne peut pas être banni.',
];
