<?php

namespace App\Move;

use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Schema;

/**
 * A gym's export for its move to a gym PC, one JSON value per line:
 *
 *   {"t":"_header","format":1,"schema":<newest migration>,"exported_at":<UTC ISO-8601>,
 *    "gym":{"id","name"},"tables":[carried tables]}
 *   {"t":<table>,"r":<row>}                     one per carried row, tables in foreign-key order
 *   {"t":"_files","r":{"disk","path","sig"}}    one per stored file the rows name
 *   {"t":"_end","counts":{<table>:<rows>},"files":<count>}
 *
 * The trailer lets the import tell a complete export from a cut one.
 */
final class GymExport
{
    public function __construct(private int $gymId)
    {
    }

    /** @param callable(string):void $line receives each line with its "\n" */
    public function write(callable $line): void
    {
        $gym = DB::table('gyms')->where('id', $this->gymId)->first();
        $emit = static fn (array $value) => $line(json_encode($value, JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE | JSON_INVALID_UTF8_SUBSTITUTE) . "\n");

        $emit([
            't' => '_header',
            'format' => MoveTables::FORMAT,
            'schema' => (string) DB::table('migrations')->max('migration'),
            'exported_at' => Carbon::now('UTC')->format('Y-m-d\TH:i:s\Z'),
            'gym' => ['id' => $this->gymId, 'name' => $gym->name ?? ''],
            'tables' => MoveTables::carried(),
        ]);

        $counts = [];
        $files = [];
        foreach (MoveTables::carried() as $table) {
            $rule = MoveTables::RULES[$table];
            $counts[$table] = 0;
            foreach ($this->rows($table)->cursor() as $row) {
                $row = (array) $row;
                foreach ($rule['omit'] ?? [] as $column) {
                    unset($row[$column]);
                }
                foreach ($rule['blank'] ?? [] as $column) {
                    if (array_key_exists($column, $row)) {
                        $row[$column] = null;
                    }
                }
                foreach ($rule['files'] ?? [] as $column => $disk) {
                    $path = $row[$column] ?? null;
                    if (is_string($path) && MoveTables::safePath($path)) {
                        $files["$disk\n$path"] = [$disk, $path];
                    }
                }
                $emit(['t' => $table, 'r' => $row]);
                $counts[$table]++;
            }
        }

        foreach ($files as [$disk, $path]) {
            $emit(['t' => '_files', 'r' => ['disk' => $disk, 'path' => $path, 'sig' => MoveTables::sign($this->gymId, $disk, $path)]]);
        }
        $emit(['t' => '_end', 'counts' => $counts, 'files' => count($files)]);
    }

    /** The newest `updated_at` of the gym's carried rows, or null. */
    public function lastChange(): ?string
    {
        $latest = null;
        foreach (MoveTables::carried() as $table) {
            if (MoveTables::RULES[$table]['scope'] === 'all' || ! Schema::hasColumn($table, 'updated_at')) {
                continue;
            }
            $value = $this->rows($table)->max('updated_at');
            if ($value !== null && ($latest === null || strcmp((string) $value, $latest) > 0)) {
                $latest = (string) $value;
            }
        }

        return $latest;
    }

    private function rows(string $table): Builder
    {
        $rule = MoveTables::RULES[$table];
        $query = DB::table($table);

        return match ($rule['scope']) {
            'gym' => $query->where($rule['column'], $this->gymId),
            'users' => $query->whereIn($rule['column'], DB::table('gym_staff')->where('gym_id', $this->gymId)->select('user_id')),
            default => $query,
        };
    }
}
