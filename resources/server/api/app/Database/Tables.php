<?php

namespace App\Database;

/**
 * Every table of the schema except the framework's own "migrations", in an
 * order in which each table comes after the tables its foreign keys name, so
 * that rows can be copied table by table in this order and deleted in the
 * reverse. A migration that adds a table adds it here too.
 */
final class Tables
{
    public const ALL = [
        'permissions',
        'roles',
        'permission_role',
        'users',
        'role_user',
        'api_tokens',
        'gyms',
        'gym_staff',
        'sections',
        'plans',
        'groups',
        'editor_devices',
        'gym_members',
        'memberships',
        'subscription_requests',
        'drop_in_types',
        'drop_ins',
        'products',
        'suppliers',
        'purchases',
        'purchase_items',
        'cash_sessions',
        'shop_orders',
        'shop_order_items',
        'shop_refunds',
        'stock_movements',
        'payments',
        'debts',
        'checkins',
        'member_faces',
        'gym_equipment',
        'announcements',
        'gym_notifications',
        'desk_removals',
        'devices',
        'device_users',
        'device_commands',
        'device_scans',
        'device_alerts',
        'exercises',
        'idempotency_keys',
        'jobs',
        'failed_jobs',
    ];
}
