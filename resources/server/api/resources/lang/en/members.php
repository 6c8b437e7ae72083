<?php

return [

    'fields' => [
        'invalid' => 'Some fields need to be corrected.',
        'nameRequired' => 'Enter the full name.',
        'phoneInvalid' => 'This phone number looks too short.',
        'birthDateInvalid' => 'The birth date must be in the past.',
        'checkinCodeFormat' => 'The check-in code is 4 digits.',
        'checkinCodeTaken' => 'Another member already has this code.',
        'badgeNumberFormat' => 'The card number must contain digits only.',
        'badgeNumberTaken' => 'Another member already has this card.',
        'devicePinTaken' => 'Another member already has this fingerprint ID.',
        'idTaken' => 'This record already exists. Reload the page to see it.',
        'amountInvalid' => 'Enter an amount of at least 1.',
        'photoType' => 'Choose a JPEG, PNG or WebP photo.',
        'photoTooLarge' => 'The photo is too large (at most :mb MB).',
    ],

    'errors' => [
        'member_not_found' => 'This member does not exist or was deleted.',
        'membership_not_found' => 'This membership does not exist.',
        'plan_not_found' => 'This plan no longer exists.',
        'group_not_found' => 'This group no longer exists.',
        'group_full' => 'This group is full.',
        'duration_required' => 'Give a duration or an end date.',
        'end_before_start' => 'The end date is before the start date.',
        'paid_more_than_price' => 'The amount paid is more than the price.',
        'membership_not_active' => 'Only an active membership can be canceled.',
        'membership_locked' => 'A canceled membership cannot be changed.',
        'no_debt' => 'This member owes nothing.',
        'payment_exceeds_debt' => 'The payment is more than what the member owes.',
        'debt_has_payments' => 'This debt has payments on it and stays, for the books.',
        'debt_not_found' => 'This debt does not exist.',
        'drop_in_type_not_found' => 'This type of session no longer exists.',
        'drop_in_not_found' => 'This session does not exist.',
        'drop_in_already_canceled' => 'This session is already canceled.',
        'member_has_app' => 'This member already uses the app.',
        'member_has_no_app' => 'This member does not use the app.',
        'too_many_codes' => 'Too many codes were given for this member in the last hour. Try again later.',
        'not_editor_device' => 'This device is not the gym\'s editor device: the changes it made without internet are no longer accepted.',
    ],


];
