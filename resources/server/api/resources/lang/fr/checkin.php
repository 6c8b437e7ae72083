<?php

return [

    'reasons' => [
        'granted' => 'Bienvenue ! Entrée enregistrée.',
        'granted_again' => "Bon retour ! Déjà compté aujourd'hui.",
        'granted_pass' => 'Bienvenue ! Compté à la porte de la section.',
        'already_checked_in' => 'Entrée déjà enregistrée il y a un instant.',
        'invalid_code' => 'Code invalide.',
        'expired_code' => 'Ce code a expiré. Demandez au membre de rafraîchir son pass.',
        'member_not_found' => "Aucun membre n'a ce code ou cette carte.",
        'method_disabled' => "Ce mode d'entrée est désactivé pour cette salle.",
        'member_blocked' => 'Ce membre est bloqué.',
        'membership_not_started' => "L'abonnement n'a pas encore commencé.",
        'sessions_exhausted' => 'Plus aucune séance sur ce forfait.',
        'no_active_membership' => "Aucun abonnement actif.",
        'day_not_allowed' => "La formule ne permet pas d'entrer aujourd'hui.",
        'outside_allowed_hours' => 'En dehors des horaires de la formule.',
        'outside_group_schedule' => 'En dehors des heures de cours du groupe.',
        'weekly_limit_reached' => 'Limite de visites de la semaine atteinte.',
        'section_not_in_plan' => "L'abonnement ne couvre pas cette section.",
        'face_checkin_disabled' => 'La reconnaissance faciale est désactivée pour cette salle.',
        'no_face_template' => "Ce membre n'a pas enregistré son visage.",
    ],

    'fields' => [
        'badge_format' => 'Le numéro de carte comporte de 1 à 20 chiffres.',
        'section_unknown' => "Cette section n'existe pas dans cette salle.",
    ],

    'too_many_attempts' => 'Trop de codes erronés. Réessayez dans :seconds seconde.|Trop de codes erronés. Réessayez dans :seconds secondes.',

];
