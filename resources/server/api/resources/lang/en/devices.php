<?php

return [
    'not_found' => 'This device does not exist.',
    'serial_taken' => 'A device with this serial number is already registered.',
    'serial_format' => 'The serial number may contain only letters, digits and dashes.',
    'unknown_section' => 'Choose a section of this gym.',
    'user_not_found' => 'This ID is not on the device.',
    'member_not_found' => 'This member does not exist.',
    'pin_not_on_device' => 'No device of the gym has this ID.',
    'pin_taken' => 'Another member already has this device ID.',
    'no_devices' => 'The gym has no fingerprint device yet.',
    'sharing_off' => 'Turn fingerprint sharing on first.',
    'unknown_user' => 'Nobody in the gym has this device ID.',
    'new_address' => 'The device spoke from a new address: :address (before: :before).',

    'geofence_needs_location' => 'Set the gym\'s location in its profile before choosing check-in by location.',

    'attributes' => [
        'name' => 'name',
        'serial_number' => 'serial number',
        'section_id' => 'door',
        'direction' => 'way',
        'pin' => 'device ID',
        'device_id' => 'device',
        'share_fingerprints' => 'fingerprint sharing',
        'device_removal_days' => 'days before removal',
        'allow_face_checkin' => 'face check-in',
        'self_checkin_mode' => 'self check-in',
        'geofence_radius_m' => 'radius',
        'allow_member_qr' => 'app QR codes',
        'allow_card' => 'printed cards',
        'allow_checkin_code' => 'check-in codes',
        'q' => 'search',
        'linked' => 'filter',
    ],
];
