<?php

namespace App\Services\Gym;

use App\Models\Gym;
use App\Services\Catalog\Sports;
use App\Services\Support\Images;
use Throwable;

/**
 * What members see of the gym in their app: its information, location,
 * opening hours, sports, amenities, logo and cover photo.
 *
 * Latitude and longitude are kept (and cleared) one by one; the gym has a
 * location, for the app's map and distance, only when both are set.
 * Sports and amenities are kept without repeats in the order of their
 * lists; opening hours always hold the seven days (a day not sent is
 * closed, null). Photos are stored under gyms/ with a name the server
 * chooses; the previous file is deleted once the gym holds the new one.
 */
final class GymProfile
{
    public const IMAGE_DIR = 'gyms';

    /** The week as the page shows it, from Saturday. */
    public const DAYS = ['saturday', 'sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday'];

    public const AMENITIES = ['Parking', 'Showers', 'Lockers', 'Cardio', 'Sauna', 'Hammam', 'Women hours', 'AC', 'WiFi', 'Coaching', 'Cafe'];

    /** The two photos of the gym, by field. */
    public const IMAGES = ['logo', 'cover_image'];

    private const TIME = '/^([01]\d|2[0-3]):[0-5]\d$/D';

    /** The gym as its profile page reads it. */
    public function answer(Gym $gym): array
    {
        $api = $gym->toApi();

        return [
            'id' => $api['id'],
            'name' => $api['name'],
            'description' => $gym->description,
            'phone' => $api['phone'],
            'email' => $gym->email,
            'wilaya' => $api['wilaya'],
            'city' => $api['city'],
            'address' => $api['address'],
            'latitude' => $gym->latitude,
            'longitude' => $gym->longitude,
            'amenities' => self::ordered($gym->amenities, self::AMENITIES),
            'sports' => self::ordered($gym->sports, Sports::ALL),
            'opening_hours' => self::hours($gym->opening_hours),
            'code' => $api['code'],
            'logo' => $api['logo'],
            'cover_image' => $api['cover_image'],
            'is_verified' => $api['is_verified'],
            'currency' => $api['currency'],
            'timezone' => $api['timezone'],
        ];
    }

    /**
     * Changes the fields the form holds; the others keep their values.
     *
     * @param array<string, mixed> $body a valid form (App\Http\Requests\Gym\UpdateGymProfileRequest)
     */
    public function update(Gym $gym, array $body): Gym
    {
        foreach (['name', 'description', 'phone', 'email', 'wilaya', 'city', 'address'] as $key) {
            if (array_key_exists($key, $body)) {
                $value = $body[$key] === null ? null : trim((string) $body[$key]);
                $gym->{$key} = $value === '' && $key !== 'name' ? null : $value;
            }
        }
        foreach (['latitude', 'longitude'] as $key) {
            if (array_key_exists($key, $body)) {
                $gym->{$key} = $body[$key] === null ? null : (float) $body[$key];
            }
        }
        if (array_key_exists('amenities', $body)) {
            $gym->amenities = self::ordered($body['amenities'], self::AMENITIES);
        }
        if (array_key_exists('sports', $body)) {
            $gym->sports = self::ordered($body['sports'], Sports::ALL);
        }
        if (array_key_exists('opening_hours', $body)) {
            $gym->opening_hours = self::hours($body['opening_hours']);
        }
        $gym->save();

        return $gym->refresh();
    }

    /**
     * Replaces the gym's logo and/or cover photo.
     *
     * @param array<string, string> $images checked image bytes (Images::fromUpload) by field of IMAGES
     */
    public function replaceImages(Gym $gym, array $images): Gym
    {
        $stored = [];
        try {
            foreach ($images as $field => $bytes) {
                $stored[$field] = Images::store($bytes, self::IMAGE_DIR);
            }
            $old = [];
            foreach ($stored as $field => $path) {
                $old[] = $gym->{$field};
                $gym->{$field} = $path;
            }
            $gym->save();
        } catch (Throwable $e) {
            foreach ($stored as $path) {
                Images::forget($path);
            }
            throw $e;
        }
        // Only files this service stored are removed.
        foreach ($old as $path) {
            if (is_string($path) && str_starts_with($path, self::IMAGE_DIR . '/')) {
                Images::forget($path);
            }
        }

        return $gym->refresh();
    }

    /**
     * Whether opening hours have the accepted shape: an object whose keys are
     * day names, each null or two "HH:MM" times (00:00 to 23:59).
     */
    public static function validHours(mixed $hours): bool
    {
        if (! is_array($hours) || ($hours !== [] && array_is_list($hours))) {
            return false;
        }
        foreach ($hours as $day => $times) {
            if (! in_array($day, self::DAYS, true)) {
                return false;
            }
            if ($times === null) {
                continue;
            }
            if (! is_array($times) || ! array_is_list($times) || count($times) !== 2) {
                return false;
            }
            foreach ($times as $time) {
                if (! is_string($time) || preg_match(self::TIME, $time) !== 1) {
                    return false;
                }
            }
        }

        return true;
    }

    /**
     * The seven days from stored or valid hours, in the week's order; a day
     * missing or of another shape is closed (null).
     *
     * @return array<string, list<string>|null>
     */
    public static function hours(mixed $hours): array
    {
        $week = [];
        foreach (self::DAYS as $day) {
            $times = is_array($hours) ? ($hours[$day] ?? null) : null;
            $week[$day] = is_array($times) && count($times) === 2 ? array_values(array_map('strval', $times)) : null;
        }

        return $week;
    }

    /**
     * The entries of a list that are among the names, without repeats, in
     * the names' order.
     *
     * @param list<string> $names
     * @return list<string>
     */
    private static function ordered(mixed $list, array $names): array
    {
        $list = is_array($list) ? $list : [];

        return array_values(array_filter($names, static fn (string $name): bool => in_array($name, $list, true)));
    }
}
