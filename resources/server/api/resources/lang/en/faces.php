<?php

return [
    'model_mismatch' => 'This face was taken with another recognition model (this server uses :model). Update the program or the app, then take the face again.',
    'consent_required' => 'The member must agree to saving their face.',
    'embeddings_list' => 'Send the face shots as a list.',
    'embedding_invalid' => 'Each face shot must be :count numbers (base64 of 32-bit floats), none of them invalid.',

    'attributes' => [
        'consent' => 'consent',
        'model' => 'recognition model',
        'embeddings' => 'face shots',
        'embeddings.*' => 'face shot',
    ],
];
