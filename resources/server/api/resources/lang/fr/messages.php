<?php

return [

    'http' => [
        400 => 'Requête incorrecte.',
        401 => 'Vous devez vous connecter.',
        402 => 'Paiement requis.',
        403 => "Vous n'avez pas accès à cette action.",
        404 => 'Introuvable.',
        405 => 'Méthode non autorisée.',
        409 => 'Conflit avec une autre modification.',
        413 => 'La requête est trop volumineuse.',
        419 => 'La session a expiré. Rechargez la page.',
        423 => 'Cet élément est verrouillé.',
        426 => 'Mise à jour nécessaire.',
        429 => 'Trop de requêtes. Réessayez dans un instant.',
        500 => 'Erreur du serveur.',
        503 => 'Service indisponible pour le moment.',
    ],
    'retry_in' => 'Trop de requêtes. Réessayez dans :seconds seconde.|Trop de requêtes. Réessayez dans :seconds secondes.',
    'disk_full' => 'Le disque du serveur de la salle est plein : rien n\'a pu être enregistré. Libérez de la place dessus, puis réessayez.',
    'validation_failed' => 'Certaines informations ne sont pas valides.',

    'upgrade_required' => 'Cette version de Tarvo Desktop est trop ancienne pour ce serveur. Installez la mise à jour pour continuer.',

    'idempotency' => [
        'invalid_key' => "L'en-tête Idempotency-Key doit contenir de 1 à 255 caractères ASCII visibles.",
        'reused' => 'Cette clé Idempotency-Key a déjà servi pour une autre requête.',
        'in_progress' => 'Cette requête est encore en cours de traitement. Réessayez dans un instant.',
    ],

    'move' => [
        'bad_signature' => "Ce lien de fichier n'est pas valide.",
        'file_gone' => "Ce fichier n'existe plus.",
        'wrong_password' => "Le mot de passe n'est pas correct.",
        'bad_copy_time' => "L'heure de la copie n'est pas valide.",
        'changed' => 'La salle a changé depuis la copie.',
        'owner_only' => 'Seul le propriétaire de la salle peut la déplacer.',
        'already_moved' => 'Cette salle a déjà été déplacée.',
    ],

    'join' => [
        'title' => 'Rejoindre le serveur Tarvo de cette salle',
        'body' => 'Ouvrez Tarvo sur les autres PC de la salle ou sur votre téléphone, choisissez « Changer » sous le formulaire de connexion et saisissez cette adresse :',
    ],

    'gym' => [
        'forbidden' => 'Vous n’avez pas le droit de faire ceci dans cette salle.',
        'not_found' => 'Cette salle n’existe pas ou vous ne faites pas partie de son équipe.',
    ],

];
