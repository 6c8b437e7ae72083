<?php

namespace App\Services\Checkin;

/**
 * The member's phone pass: a QR text that changes every `qr_period`
 * seconds, "KP1:M:<member id>.<step>.<signature>", where step is the
 * number of whole periods since 1970 and the signature the first 20
 * lower-case hexadecimal digits of HMAC-SHA-256, keyed with the bytes of
 * the member's pass_secret, over "M:<member id>:<step>". The desks check
 * passes offline with the same secret, which the check-in list carries.
 */
final class MemberPass
{
    public const PREFIX = 'KP1:M:';

    private const SIGNATURE_LENGTH = 20;

    /** A new pass secret: 32 lower-case hexadecimal digits from the system's random source. */
    public static function newSecret(): string
    {
        return bin2hex(random_bytes(16));
    }

    public static function signature(string $secret, string $memberId, int $step): string
    {
        return substr(hash_hmac('sha256', 'M:' . $memberId . ':' . $step, $secret), 0, self::SIGNATURE_LENGTH);
    }

    /** The pass's text for a time step. */
    public static function text(string $secret, string $memberId, int $step): string
    {
        return self::PREFIX . $memberId . '.' . $step . '.' . self::signature($secret, $memberId, $step);
    }

    /** The time step of an instant (seconds since 1970) for a period in seconds. */
    public static function step(int $seconds, int $period): int
    {
        return intdiv($seconds, max(1, $period));
    }

    /**
     * Whether a pass's signature is the member's for its step; a member
     * without a secret has no valid pass. Compared in constant time.
     */
    public static function verify(?string $secret, string $memberId, int $step, string $signature): bool
    {
        if ($secret === null || $secret === '') {
            return false;
        }

        return hash_equals(self::signature($secret, $memberId, $step), strtolower($signature));
    }
}
