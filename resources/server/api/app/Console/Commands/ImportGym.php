<?php

namespace App\Console\Commands;

use App\Database\Tables;
use App\Models\ApiToken;
use App\Models\User;
use App\Move\MoveError;
use App\Move\MoveTables;
use App\Services\Members\MemberDates;
use App\Services\Members\SearchName;
use App\Services\Shop\OrderLines;
use Illuminate\Console\Command;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Symfony\Component\Console\Output\OutputInterface;

/**
 * Loads a gym's export (App\Move\GymExport) into this gym PC's database and
 * copies its stored files from --files (laid out as <disk>/<path>).
 *
 * Ends with one line: "RESULT " and {"gym":{"id","name"},"counts":{<table>:<rows>},
 * "files":<copied>,"token":<text or null>}, or "ERROR " and {"code","message"}
 * with exit code 1. Codes: move_unreadable (the file can't be read or a line
 * isn't JSON), move_schema (another export format, or a schema this server
 * lacks), move_incomplete (no trailer, or counts that differ from it),
 * move_broken (rows that break the schema), move_not_empty (the database
 * holds another gym; without --fresh, any gym).
 *
 * --fresh first empties every carried table, so the export replaces what was
 * there; everything happens in one transaction. --token issues a bearer token
 * for the gym's owner, so the user stays signed in on this PC.
 */
class ImportGym extends Command
{
    protected $signature = 'tarvo:import-gym {file : the export} {--files= : folder of the stored files} {--fresh : replace the gym data already here} {--token : issue a token for the owner}';

    protected $description = "Load a gym's export into this server";

    public function handle(): int
    {
        try {
            $result = $this->import();
        } catch (MoveError $e) {
            $this->say('ERROR ' . json_encode(['code' => $e->reason, 'message' => $e->getMessage()], JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE));

            return 1;
        }
        $this->say('RESULT ' . json_encode($result, JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE | JSON_INVALID_UTF8_SUBSTITUTE));

        return 0;
    }

    /** The outcome line, printed also under --quiet: the caller reads it. */
    private function say(string $line): void
    {
        $this->output->writeln($line, OutputInterface::OUTPUT_RAW | OutputInterface::VERBOSITY_QUIET);
    }

    /** @return array<string, mixed> */
    private function import(): array
    {
        $handle = @fopen((string) $this->argument('file'), 'rb');
        if ($handle === false) {
            throw new MoveError('move_unreadable', 'The export file cannot be opened.');
        }
        try {
            $header = $this->next($handle);
            if ($header === null || ($header['t'] ?? null) !== '_header') {
                throw new MoveError('move_unreadable', 'The export has no header.');
            }
            if (($header['format'] ?? null) !== MoveTables::FORMAT) {
                throw new MoveError('move_schema', 'The export has another format.');
            }
            $schema = $header['schema'] ?? null;
            if (! is_string($schema) || ($schema !== '' && ! DB::table('migrations')->where('migration', $schema)->exists())) {
                throw new MoveError('move_schema', 'The export was made by a newer server.');
            }
            $gymId = $header['gym']['id'] ?? null;
            if (! is_int($gymId)) {
                throw new MoveError('move_unreadable', 'The export names no gym.');
            }

            return DB::transaction(fn (): array => $this->load($handle, $gymId));
        } finally {
            fclose($handle);
        }
    }

    /**
     * @param  resource  $handle
     * @return array<string, mixed>
     */
    private function load($handle, int $gymId): array
    {
        DB::statement('PRAGMA defer_foreign_keys = ON');
        $others = DB::table('gyms')->where('id', '!=', $gymId)->exists();
        if ($others || (! $this->option('fresh') && DB::table('gyms')->exists())) {
            throw new MoveError('move_not_empty', "This server already holds another gym.");
        }
        $carried = MoveTables::carried();
        if ($this->option('fresh')) {
            foreach (array_reverse($carried) as $table) {
                DB::table($table)->delete();
            }
        }

        $counts = array_fill_keys($carried, 0);
        $files = [];
        $end = null;
        $batch = [];
        $batchTable = null;
        $flush = static function () use (&$batch, &$batchTable): void {
            if ($batch !== []) {
                DB::table($batchTable)->insert($batch);
            }
            $batch = [];
        };
        try {
            while (($line = $this->next($handle)) !== null) {
                $t = $line['t'] ?? null;
                if ($t === '_end') {
                    $end = $line;
                    break;
                }
                if ($t === '_files') {
                    $ref = $line['r'] ?? null;
                    if (is_array($ref) && is_string($ref['disk'] ?? null) && is_string($ref['path'] ?? null)) {
                        $files[] = [$ref['disk'], $ref['path']];
                    }
                    continue;
                }
                if (! is_string($t) || ! array_key_exists($t, $counts) || ! is_array($line['r'] ?? null)) {
                    throw new MoveError('move_broken', 'The export holds a record of an unknown kind.');
                }
                if ($t !== $batchTable || count($batch) >= 200) {
                    $flush();
                    $batchTable = $t;
                }
                $batch[] = $line['r'];
                $counts[$t]++;
            }
            $flush();
        } catch (\Illuminate\Database\QueryException $e) {
            throw new MoveError('move_broken', 'A record does not fit this server: ' . $e->getPrevious()?->getMessage());
        }

        if ($end === null || ! is_array($end['counts'] ?? null)) {
            throw new MoveError('move_incomplete', 'The export ended early.');
        }
        foreach ($carried as $table) {
            if (($end['counts'][$table] ?? 0) !== $counts[$table]) {
                throw new MoveError('move_incomplete', "The export is missing rows of $table.");
            }
        }
        if (DB::select('PRAGMA foreign_key_check') !== []) {
            throw new MoveError('move_broken', 'The export refers to rows it does not hold.');
        }
        $gym = DB::table('gyms')->where('id', $gymId)->first();
        if ($gym === null) {
            throw new MoveError('move_broken', 'The export does not hold its gym.');
        }
        // An export made before the members' search names existed carries none.
        SearchName::refresh($gymId);
        // Nor the members' membership dates; worked out again from the memberships imported.
        MemberDates::refreshGym($gymId);
        // Nor the order lines' sale instants and shares; copied again from the orders imported.
        OrderLines::refreshGym($gymId);

        $token = null;
        if ($this->option('token')) {
            $owner = DB::table('gym_staff')->where('gym_id', $gymId)->where('role', 'owner')->orderBy('id')->value('user_id');
            if ($owner !== null) {
                $token = ApiToken::issue(User::query()->findOrFail($owner), 'Tarvo Desktop', config('tarvo.token_ttl_days'))[0];
            }
        }

        return [
            'gym' => ['id' => $gymId, 'name' => $gym->name],
            'counts' => $counts,
            'files' => $this->copyFiles($files),
            'token' => $token,
        ];
    }

    /** @param list<array{string, string}> $files */
    private function copyFiles(array $files): int
    {
        $from = $this->option('files');
        if (! is_string($from) || $from === '') {
            return 0;
        }
        $copied = 0;
        foreach ($files as [$disk, $path]) {
            $source = rtrim($from, '/\\') . DIRECTORY_SEPARATOR . $disk . DIRECTORY_SEPARATOR . str_replace('/', DIRECTORY_SEPARATOR, $path);
            if (! MoveTables::safeDisk($disk) || ! MoveTables::safePath($path) || ! is_file($source)) {
                continue;
            }
            $target = Storage::disk($disk)->path($path);
            if (! is_dir(dirname($target)) && ! @mkdir(dirname($target), 0777, true) && ! is_dir(dirname($target))) {
                throw new MoveError('import_failed', "The folder of $path cannot be created.");
            }
            if (! @copy($source, $target)) {
                throw new MoveError('import_failed', "The file $path cannot be stored.");
            }
            $copied++;
        }

        return $copied;
    }

    /**
     * The next JSON line (blank lines skipped), or null at the end.
     *
     * @param  resource  $handle
     * @return array<string, mixed>|null
     */
    private function next($handle): ?array
    {
        while (($text = fgets($handle)) !== false) {
            $text = rtrim($text, "\r\n");
            if (trim($text) === '') {
                continue;
            }
            $value = json_decode($text, true);
            if (! is_array($value)) {
                throw new MoveError('move_unreadable', 'A line of the export is not JSON.');
            }

            return $value;
        }

        return null;
    }
}
