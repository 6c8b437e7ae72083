<?php

namespace App\Move;

/**
 * How a gym's move (export on the hosted service, import on the gym PC)
 * carries each table of App\Database\Tables::ALL. Every table has a rule, so
 * a migration that adds a table must say here whether and how the move
 * carries it (a test checks this).
 *
 * scope:
 *   "all"   every row (reference data shared by all gyms)
 *   "gym"   the rows whose `column` is the gym's id
 *   "users" the rows whose `column` is the id of one of the gym's staff
 *   "none"  not carried; `why` says why
 * omit:  columns left out of the export (the import leaves them at their default)
 * blank: columns exported as null
 * files: columns holding a path on a storage disk, by disk name
 */
final class MoveTables
{
    public const RULES = [
        'permissions' => ['scope' => 'all'],
        'roles' => ['scope' => 'all'],
        'permission_role' => ['scope' => 'all'],
        'users' => ['scope' => 'users', 'column' => 'id', 'blank' => ['remember_token'], 'files' => ['avatar' => 'public', 'id_card' => 'local']],
        'role_user' => ['scope' => 'users', 'column' => 'user_id'],
        'api_tokens' => ['scope' => 'none', 'why' => 'sign-in tokens stay with the server that issued them'],
        'gyms' => ['scope' => 'gym', 'column' => 'id', 'omit' => ['moved_at', 'moved_to'], 'files' => ['logo' => 'public', 'cover_image' => 'public']],
        'gym_staff' => ['scope' => 'gym', 'column' => 'gym_id'],
        'sections' => ['scope' => 'gym', 'column' => 'gym_id'],
        'plans' => ['scope' => 'gym', 'column' => 'gym_id'],
        'groups' => ['scope' => 'gym', 'column' => 'gym_id'],
        'editor_devices' => ['scope' => 'none', 'why' => 'the editor device is named again on the server the gym moved to'],
        'gym_members' => ['scope' => 'gym', 'column' => 'gym_id', 'files' => ['photo' => 'public']],
        'memberships' => ['scope' => 'gym', 'column' => 'gym_id'],
        'subscription_requests' => ['scope' => 'gym', 'column' => 'gym_id'],
        'drop_in_types' => ['scope' => 'gym', 'column' => 'gym_id'],
        'drop_ins' => ['scope' => 'gym', 'column' => 'gym_id', 'files' => ['photo' => 'public']],
        'products' => ['scope' => 'gym', 'column' => 'gym_id', 'files' => ['image' => 'public']],
        'suppliers' => ['scope' => 'gym', 'column' => 'gym_id'],
        'purchases' => ['scope' => 'gym', 'column' => 'gym_id'],
        'purchase_items' => ['scope' => 'gym', 'column' => 'gym_id'],
        'cash_sessions' => ['scope' => 'gym', 'column' => 'gym_id'],
        'shop_orders' => ['scope' => 'gym', 'column' => 'gym_id'],
        'shop_order_items' => ['scope' => 'gym', 'column' => 'gym_id'],
        'shop_refunds' => ['scope' => 'gym', 'column' => 'gym_id'],
        'stock_movements' => ['scope' => 'gym', 'column' => 'gym_id'],
        'payments' => ['scope' => 'gym', 'column' => 'gym_id'],
        'debts' => ['scope' => 'gym', 'column' => 'gym_id'],
        'checkins' => ['scope' => 'gym', 'column' => 'gym_id'],
        'member_faces' => ['scope' => 'gym', 'column' => 'gym_id'],
        'gym_equipment' => ['scope' => 'gym', 'column' => 'gym_id', 'files' => ['image' => 'public']],
        'announcements' => ['scope' => 'gym', 'column' => 'gym_id', 'files' => ['image' => 'public']],
        'gym_notifications' => ['scope' => 'gym', 'column' => 'gym_id'],
        'desk_removals' => ['scope' => 'none', 'why' => 'the desks fetch their copies in full from the server the gym moved to'],
        'devices' => ['scope' => 'gym', 'column' => 'gym_id', 'omit' => ['last_seen_at', 'last_ip']],
        'device_users' => ['scope' => 'gym', 'column' => 'gym_id'],
        'device_commands' => ['scope' => 'none', 'why' => 'commands queued for the terminals on the exporting server; the terminals report their users again'],
        'device_scans' => ['scope' => 'none', 'why' => 'which uploads the exporting server already handled'],
        'device_alerts' => ['scope' => 'gym', 'column' => 'gym_id'],
        'exercises' => ['scope' => 'all'],
        'idempotency_keys' => ['scope' => 'none', 'why' => 'stored answers of requests made to the exporting server'],
        'jobs' => ['scope' => 'none', 'why' => 'queued work of the exporting server'],
        'failed_jobs' => ['scope' => 'none', 'why' => 'failed work of the exporting server'],
    ];

    /** Format of the export; the import refuses another. */
    public const FORMAT = 1;

    /** @return list<string> the carried tables, in App\Database\Tables::ALL order */
    public static function carried(): array
    {
        $out = [];
        foreach (\App\Database\Tables::ALL as $table) {
            if ((self::RULES[$table]['scope'] ?? 'none') !== 'none') {
                $out[] = $table;
            }
        }

        return $out;
    }

    /**
     * Whether a stored file's path is safe to use below a disk's root:
     * 1 to 250 bytes, "/"-separated non-empty components of ASCII letters,
     * digits, ".", "_" and "-", none of them "." or "..".
     */
    public static function safePath(string $path): bool
    {
        if ($path === '' || strlen($path) > 250) {
            return false;
        }
        foreach (explode('/', $path) as $part) {
            if ($part === '' || $part === '.' || $part === '..' || ! preg_match('/^[A-Za-z0-9._-]+$/D', $part)) {
                return false;
            }
        }

        return true;
    }

    public static function safeDisk(string $disk): bool
    {
        return $disk === 'local' || $disk === 'public';
    }

    /** Signature of a file reference of one gym's export. */
    public static function sign(int $gymId, string $disk, string $path): string
    {
        return hash_hmac('sha256', "move-file\n$gymId\n$disk\n$path", (string) config('app.key'));
    }
}
