<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Member;
use App\Services\Desk\DeskRows;
use App\Services\Desk\FaceTemplates;
use App\Services\Desk\Removals;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * The face a member saves for face check-in: one template per member, made
 * at the desk from a few shots of the face, each shot an embedding of the
 * model FaceTemplates::MODEL (LENGTH little-endian 32-bit floats, base64),
 * stored as sent. A template is saved only with the member's consent and
 * replaces the member's earlier one; removing it is remembered for the
 * desks (Removals::FACES), whose face lists drop it on their next update.
 * A member moved to the bin loses their face, as their card and
 * fingerprint (App\Services\Members\MemberBin).
 */
final class MemberFaces
{
    /** Values in one embedding. */
    public const LENGTH = 192;

    /** Most shots one template may hold. */
    public const MAX_SHOTS = 5;

    private const TABLE = 'member_faces';

    public function __construct(private Removals $removals)
    {
    }

    /**
     * Saves the member's face (the member agreed: the request says so).
     * The embeddings are checked by the request (vector()); one of another
     * model is refused here, whatever it holds.
     *
     * @param  list<string>  $embeddings
     * @return array{enrolled: bool, enrolled_at: ?string}
     */
    public function enrol(Gym $gym, Member $member, string $model, array $embeddings): array
    {
        if ($model !== FaceTemplates::MODEL) {
            throw new ApiException(422, 'face_model_mismatch', __('faces.model_mismatch', ['model' => FaceTemplates::MODEL]));
        }
        $now = Carbon::now();
        // One row per member: a new face replaces the old one in place.
        DB::table(self::TABLE)->upsert([[
            'id' => (string) Str::uuid(),
            'gym_id' => $gym->id,
            'gym_member_id' => $member->id,
            'model' => $model,
            'embeddings' => json_encode(array_values($embeddings), JSON_THROW_ON_ERROR),
            'consent_at' => $now,
            'enrolled_at' => $now,
            'created_at' => $now,
            'updated_at' => $now,
        ]], ['gym_member_id'], ['model', 'embeddings', 'consent_at', 'enrolled_at', 'updated_at']);

        return $this->state($gym, $member->id);
    }

    /**
     * Removes the member's face, if any; answers whether there was one.
     * Removing a face that is not there changes nothing.
     */
    public function remove(Gym $gym, Member $member): bool
    {
        $deleted = DB::table(self::TABLE)->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->delete();
        if ($deleted > 0) {
            $this->removals->record($gym, Removals::FACES, [$member->id]);
        }

        return $deleted > 0;
    }

    /**
     * Whether the member has a face the desks can match, and since when.
     *
     * @return array{enrolled: bool, enrolled_at: ?string}
     */
    public function state(Gym $gym, string $memberId): array
    {
        $at = DB::table(self::TABLE)->where('gym_id', $gym->id)->where('gym_member_id', $memberId)
            ->where('model', FaceTemplates::MODEL)->value('enrolled_at');

        return ['enrolled' => $at !== null, 'enrolled_at' => DeskRows::instant($at)];
    }

    public function enrolled(Gym $gym, string $memberId): bool
    {
        return $this->state($gym, $memberId)['enrolled'];
    }

    /**
     * The values of one embedding: base64 (no blanks) of exactly LENGTH
     * little-endian 32-bit floats, all finite and not all zero (a zero
     * vector has no direction to compare). Null for anything else.
     *
     * @return list<float>|null
     */
    public static function vector(mixed $text): ?array
    {
        if (! is_string($text) || strlen($text) > 2 * self::LENGTH * 4 || preg_match('~^[A-Za-z0-9+/]+={0,2}$~D', $text) !== 1) {
            return null;
        }
        $bytes = base64_decode($text, true);
        if ($bytes === false || strlen($bytes) !== self::LENGTH * 4) {
            return null;
        }
        $values = array_values(unpack('g*', $bytes));
        $zero = true;
        foreach ($values as $v) {
            if (! is_finite($v)) {
                return null;
            }
            $zero = $zero && $v == 0.0;
        }

        return $zero ? null : $values;
    }

    /** The base64 text of an embedding (little-endian 32-bit floats). */
    public static function encode(array $values): string
    {
        return base64_encode(pack('g*', ...array_values($values)));
    }
}
