<?php

return [
    'card_format' => 'Un numéro de carte compte 1 à 20 chiffres et ne commence pas par 0.',
    'unknown_member' => "Ce membre n'appartient pas à cette salle.",
    'member_twice' => "Chaque membre ne peut recevoir qu'une seule carte.",
];
