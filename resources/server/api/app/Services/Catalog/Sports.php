<?php

namespace App\Services\Catalog;

/** The sports a plan, section or group may be for, in the order the pages list them. */
final class Sports
{
    public const ALL = [
        'fitness', 'bodybuilding', 'crossfit', 'cardio', 'judo', 'karate', 'taekwondo', 'boxing', 'kickboxing',
        'mma', 'bjj', 'wrestling', 'kung_fu', 'aikido', 'gymnastics', 'dance', 'yoga', 'pilates', 'swimming',
        'football', 'basketball', 'handball', 'volleyball', 'tennis', 'athletics', 'other',
    ];
}
