<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\SoftDeletes;

/**
 * Someone the gym buys its stock from. Deleting one keeps its deliveries,
 * which hold its name (purchases.supplier_name).
 */
class Supplier extends Model
{
    use HasFactory;
    use HasUuidKey;
    use SoftDeletes;

    protected $guarded = [];
}
