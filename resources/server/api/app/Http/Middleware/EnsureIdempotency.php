<?php

namespace App\Http\Middleware;

use App\Exceptions\ApiException;
use Closure;
use Illuminate\Database\QueryException;
use Illuminate\Http\Request;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Symfony\Component\HttpFoundation\BinaryFileResponse;
use Symfony\Component\HttpFoundation\Response;
use Symfony\Component\HttpFoundation\StreamedResponse;
use Throwable;

/**
 * Makes a write (POST, PUT, PATCH, DELETE) that carries an Idempotency-Key
 * take effect once. Keys belong to the signed-in user (or to all signed-out
 * clients together) and are bound to the request they first came with: its
 * method, path, input and files.
 *
 * - The first request with a key claims it, runs in one database
 *   transaction, and its answer is stored in that same transaction, so that
 *   the effect and the stored answer exist together or not at all.
 * - A repeat after the first has finished gets the stored answer again,
 *   marked with the header "Idempotent-Replayed: true".
 * - A repeat while the first still runs is answered 409
 *   "request_in_progress" (with Retry-After); a claim whose worker has not
 *   finished within the lease counts as abandoned and is taken over.
 * - The same key with another request is refused with 422
 *   "idempotency_key_reused".
 *
 * Answers that tell the client to try again later (5xx, and the statuses
 * of TRANSIENT) are not stored: their transaction is rolled back and the key
 * freed, so that a retry runs anew. A handler whose answer must not be
 * replayed (a new token or session) calls withoutReplay(): its effects are
 * kept but the key is freed, and a repeat runs again.
 *
 * Writes without the header, and reads, pass through untouched.
 */
class EnsureIdempotency
{
    public const HEADER = 'Idempotency-Key';

    public const REPLAYED_HEADER = 'Idempotent-Replayed';

    public const TABLE = 'idempotency_keys';

    private const NO_REPLAY = 'tarvo.idempotency.no_replay';

    private const TRANSIENT = [401, 402, 408, 409, 419, 423, 425, 426, 429];

    public static function withoutReplay(Request $request): void
    {
        // A form request is a copy of the request this middleware holds,
        // which is the application's current one: mark both.
        $request->attributes->set(self::NO_REPLAY, true);
        app('request')->attributes->set(self::NO_REPLAY, true);
    }

    /** Deletes the keys older than "tarvo.idempotency.retention_hours". */
    public static function prune(): int
    {
        $hours = (int) config('tarvo.idempotency.retention_hours', 24 * 30);

        return DB::table(self::TABLE)->where('created_at', '<', Carbon::now()->subHours($hours))->delete();
    }

    public function handle(Request $request, Closure $next): Response
    {
        $key = $request->headers->get(self::HEADER);
        if ($key === null || in_array($request->getMethod(), ['GET', 'HEAD', 'OPTIONS'], true)) {
            return $next($request);
        }
        if ($key === '' || strlen($key) > 255 || preg_match('/[^\x21-\x7e]/', $key) === 1) {
            throw new ApiException(400, 'invalid_idempotency_key', __('messages.idempotency.invalid_key'));
        }

        $user = $request->user();
        $scope = $user !== null ? 'user:' . $user->getAuthIdentifier() : 'guest';
        $claim = $this->claim($scope, $key, $this->requestHash($request));
        if ($claim instanceof Response) {
            return $claim;
        }
        [$id, $owner] = $claim;

        $db = DB::connection();
        $db->beginTransaction();
        try {
            $response = $next($request);
        } catch (Throwable $e) {
            $db->rollBack();
            $this->release($id, $owner);

            throw $e;
        }

        if ($request->attributes->get(self::NO_REPLAY) === true && $response->getStatusCode() < 500) {
            $db->commit();
            $this->release($id, $owner);

            return $response;
        }
        if (! $this->isFinal($response)) {
            $db->rollBack();
            $this->release($id, $owner);

            return $response;
        }

        $stored = DB::table(self::TABLE)->where('id', $id)->where('owner', $owner)->update([
            'owner' => null,
            'locked_until' => null,
            'response_status' => $response->getStatusCode(),
            'response_type' => $response->headers->get('Content-Type'),
            'response_body' => $response->getContent(),
            'updated_at' => Carbon::now(),
        ]);
        if ($stored !== 1) {
            // Another worker took the claim over as abandoned; its run counts.
            $db->rollBack();

            throw $this->inProgress();
        }
        $db->commit();

        return $response;
    }

    /**
     * Claims the key for this request, or gives the answer for a key that is
     * taken: the stored answer, "in progress" or "reused".
     *
     * @return array{0: int, 1: string}|Response
     */
    private function claim(string $scope, string $key, string $hash): array|Response
    {
        for ($attempt = 0; $attempt < 3; $attempt++) {
            $now = Carbon::now();
            $owner = bin2hex(random_bytes(16));
            $lockedUntil = $now->getTimestamp() + (int) config('tarvo.idempotency.lease_seconds', 60);
            $row = DB::table(self::TABLE)->where('scope', $scope)->where('key', $key)->first();

            if ($row === null) {
                try {
                    $id = DB::table(self::TABLE)->insertGetId([
                        'scope' => $scope,
                        'key' => $key,
                        'request_hash' => $hash,
                        'owner' => $owner,
                        'locked_until' => $lockedUntil,
                        'created_at' => $now,
                        'updated_at' => $now,
                    ]);

                    return [(int) $id, $owner];
                } catch (QueryException $e) {
                    if (! in_array($e->getCode(), ['23000', '23505'], true)) {
                        throw $e;
                    }

                    continue;
                }
            }

            if (! hash_equals($row->request_hash, $hash)) {
                throw new ApiException(422, 'idempotency_key_reused', __('messages.idempotency.reused'));
            }
            if ($row->response_status !== null) {
                return $this->replay($row);
            }
            if ($row->locked_until !== null && (int) $row->locked_until > $now->getTimestamp()) {
                throw $this->inProgress();
            }
            $taken = DB::table(self::TABLE)
                ->where('id', $row->id)
                ->where('owner', $row->owner)
                ->whereNull('response_status')
                ->update(['owner' => $owner, 'locked_until' => $lockedUntil, 'updated_at' => $now]);
            if ($taken === 1) {
                return [(int) $row->id, $owner];
            }
        }

        throw $this->inProgress();
    }

    private function release(int $id, string $owner): void
    {
        DB::table(self::TABLE)->where('id', $id)->where('owner', $owner)->delete();
    }

    private function replay(object $row): Response
    {
        return new Response((string) $row->response_body, (int) $row->response_status, [
            'Content-Type' => $row->response_type ?? 'application/json',
            self::REPLAYED_HEADER => 'true',
        ]);
    }

    private function inProgress(): ApiException
    {
        return new ApiException(409, 'request_in_progress', __('messages.idempotency.in_progress'), [], null, ['Retry-After' => '1']);
    }

    /** Whether the answer is the request's outcome, to be given again to repeats. */
    private function isFinal(Response $response): bool
    {
        $status = $response->getStatusCode();

        return $status >= 200 && $status < 500
            && ! in_array($status, self::TRANSIENT, true)
            && ! $response instanceof StreamedResponse
            && ! $response instanceof BinaryFileResponse
            && is_string($response->getContent());
    }

    /**
     * A keyed hash (the application key) of the method, path, input and
     * uploaded files, so that the stored value tells nothing of the input,
     * which may hold a password.
     */
    private function requestHash(Request $request): string
    {
        $files = [];
        foreach ($this->flatten($request->allFiles()) as $name => $file) {
            $files[$name] = [$file->getClientOriginalName(), (string) @hash_file('sha256', $file->getRealPath() ?: '')];
        }
        $subject = json_encode([
            $request->getMethod(),
            $request->path(),
            $this->canonical($request->input()),
            $this->canonical($files),
        ], JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_PRESERVE_ZERO_FRACTION | JSON_INVALID_UTF8_SUBSTITUTE);

        return hash_hmac('sha256', (string) $subject, (string) config('app.key'));
    }

    /** Objects with their members sorted by name, at every depth; lists keep their order. */
    private function canonical(mixed $value): mixed
    {
        if (! is_array($value)) {
            return $value;
        }
        $value = array_map(fn ($item) => $this->canonical($item), $value);
        if (! array_is_list($value)) {
            ksort($value, SORT_STRING);
        }

        return $value;
    }

    /** @return array<string, \Illuminate\Http\UploadedFile> */
    private function flatten(array $files, string $prefix = ''): array
    {
        $flat = [];
        foreach ($files as $name => $file) {
            $path = $prefix === '' ? (string) $name : $prefix . '.' . $name;
            if (is_array($file)) {
                $flat += $this->flatten($file, $path);
            } else {
                $flat[$path] = $file;
            }
        }

        return $flat;
    }
}
