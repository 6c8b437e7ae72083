<?php

namespace App\Models\Concerns;

use Illuminate\Support\Str;

/**
 * A model keyed by a UUID text rather than a counter, so that a desk working
 * offline can name its new rows itself: an id given on creation is kept,
 * none is given a new UUID.
 */
trait HasUuidKey
{
    public static function bootHasUuidKey(): void
    {
        static::creating(static function (self $model): void {
            $model->id ??= (string) Str::uuid();
        });
    }

    public function initializeHasUuidKey(): void
    {
        $this->incrementing = false;
        $this->keyType = 'string';
    }
}
