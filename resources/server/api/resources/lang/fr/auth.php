<?php

return [

    'failed' => 'Identifiant ou mot de passe incorrect.',
    'banned' => 'Ce compte est suspendu.',
    'throttle' => 'Trop de tentatives de connexion. Réessayez dans :seconds seconde.|Trop de tentatives de connexion. Réessayez dans :seconds secondes.',
    'current_password' => "Le mot de passe actuel n'est pas correct.",
    'session_unavailable' => "Ce serveur ne garde pas de session de navigateur pour l'adresse de cette page.",
    'registration_closed' => 'Ce serveur gère déjà sa salle. Inscrivez une nouvelle salle sur Tarvo en ligne.',
    'registration_throttle' => "Trop d'inscriptions depuis cette adresse. Réessayez dans :seconds seconde.|Trop d'inscriptions depuis cette adresse. Réessayez dans :seconds secondes.",
    'lookup_throttle' => 'Trop de vérifications de compte. Réessayez dans :seconds seconde.|Trop de vérifications de compte. Réessayez dans :seconds secondes.',

];
