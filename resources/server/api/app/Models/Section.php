<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Support\Str;

/**
 * A part of a gym behind its own doors. Plans name the sections they let
 * in by id (Plan::$section_ids); deleting a section leaves those lists as
 * they are.
 */
class Section extends Model
{
    use HasFactory;

    public $incrementing = false;

    protected $keyType = 'string';

    protected $fillable = ['gym_id', 'name', 'counts_at_door', 'sport'];

    protected $casts = ['counts_at_door' => 'boolean'];

    protected static function booted(): void
    {
        static::creating(static function (self $section): void {
            $section->id ??= (string) Str::uuid();
        });
    }
}
