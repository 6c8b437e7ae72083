<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Services\Members\SearchName;
use Illuminate\Database\Eloquent\Builder;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\BelongsTo;
use Illuminate\Database\Eloquent\Relations\HasMany;

/**
 * A member of one gym, numbered within the gym. A member in the bin has
 * deleted_at set and is deleted for good after purge_at (see
 * App\Services\Members\MemberBin); every member route but the bin's sees
 * only the members outside it (scope `listed`). search_name is the name as
 * the members list searches and sorts it (App\Services\Members\SearchName),
 * set on every save.
 */
class Member extends Model
{
    use HasFactory;
    use HasUuidKey;

    /** Letters and digits of card codes, none of which can be mistaken for another. */
    public const CARD_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

    public const CARD_LENGTH = 12;

    protected $table = 'gym_members';

    protected $guarded = [];

    protected $casts = [
        'member_number' => 'integer',
        'user_id' => 'integer',
        'checkins_count' => 'integer',
        'document_issues' => 'array',
        'joined_at' => 'datetime',
        'last_checkin_at' => 'datetime',
        'deleted_at' => 'datetime',
        'purge_at' => 'datetime',
    ];

    protected static function booted(): void
    {
        static::saving(static function (self $member): void {
            $member->search_name = SearchName::of($member->full_name);
        });
    }

    public function gym(): BelongsTo
    {
        return $this->belongsTo(Gym::class);
    }

    public function memberships(): HasMany
    {
        return $this->hasMany(Membership::class, 'gym_member_id');
    }

    public function debts(): HasMany
    {
        return $this->hasMany(Debt::class, 'gym_member_id');
    }

    public function checkins(): HasMany
    {
        return $this->hasMany(Checkin::class, 'gym_member_id');
    }

    /** The gym's members outside the bin. */
    public function scopeListed(Builder $query, Gym $gym): Builder
    {
        return $query->where('gym_id', $gym->id)->whereNull('deleted_at');
    }

    /** The gym's members in the bin. */
    public function scopeBinned(Builder $query, Gym $gym): Builder
    {
        return $query->where('gym_id', $gym->id)->whereNotNull('deleted_at');
    }

    /** A random card code. */
    public static function newCardCode(): string
    {
        $code = '';
        for ($i = 0; $i < self::CARD_LENGTH; $i++) {
            $code .= self::CARD_ALPHABET[random_int(0, strlen(self::CARD_ALPHABET) - 1)];
        }

        return $code;
    }

    public static function isCardCode(mixed $value): bool
    {
        return is_string($value) && preg_match('/^[' . self::CARD_ALPHABET . ']{' . self::CARD_LENGTH . '}$/D', $value) === 1;
    }

    /** The photo's address, or null. */
    public function photoUrl(): ?string
    {
        return $this->photo !== null ? asset('storage/' . $this->photo) : null;
    }
}
