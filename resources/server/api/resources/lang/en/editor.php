<?php

return [
    'busy' => ':device is offline or still has changes to send. Wait until it comes back online so they reach the server.',
    'not_editor_device' => "This device is no longer the gym's editor device.",
    'device_required' => 'This request must name its device (X-Desk-Device header).',
    'attributes' => ['device_name' => 'device name', 'force' => 'force', 'pending' => 'unsent changes', 'release' => 'release'],
];
