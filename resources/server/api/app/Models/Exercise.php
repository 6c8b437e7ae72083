<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Model;

/**
 * An entry of the shared exercise catalogue, identified by its slug.
 */
class Exercise extends Model
{
    protected $fillable = ['slug', 'name', 'muscle_group', 'equipment'];
}
