<?php

namespace App\Exceptions;

use Illuminate\Auth\AuthenticationException;
use Illuminate\Database\Eloquent\ModelNotFoundException;
use Illuminate\Foundation\Exceptions\Handler as ExceptionHandler;
use Illuminate\Http\Exceptions\HttpResponseException;
use Illuminate\Http\Exceptions\ThrottleRequestsException;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;
use Illuminate\Validation\ValidationException;
use Symfony\Component\HttpFoundation\Response;
use Symfony\Component\HttpKernel\Exception\HttpExceptionInterface;
use Symfony\Component\HttpKernel\Exception\MethodNotAllowedHttpException;
use Symfony\Component\HttpKernel\Exception\NotFoundHttpException;
use Throwable;

/**
 * Turns failures of API requests (paths under /api, and any request that
 * asks for JSON) into the error envelope
 *   {"message": text, "code": text, "errors": {field: [texts]}, "data": value}
 * with the failure's HTTP status, its message in the request's language
 * (resources/lang/<locale>/messages.php). HTTP errors raised by the
 * application keep their own message; those of the framework (unknown
 * routes, wrong methods, rate limits, expired sessions...) get the standard
 * text of their status, a rate limit with the seconds to wait from its
 * Retry-After. Headers are kept. A full disk under the server (DiskFull:
 * the database or a stored file could not grow) is a 507 with the code
 * "disk_full" and a text that says so; the request's transaction rolls back
 * as for any failure. Any other failure is a 500 that says only
 * "Server error." unless the application runs with debugging on, which adds
 * a "debug" member with the exception, its place and its trace. Other
 * requests get the framework's own error pages.
 */
class Handler extends ExceptionHandler
{
    private const CODES = [
        400 => 'bad_request',
        401 => 'unauthenticated',
        402 => 'payment_required',
        403 => 'forbidden',
        404 => 'not_found',
        405 => 'method_not_allowed',
        409 => 'conflict',
        413 => 'too_large',
        419 => 'session_expired',
        422 => 'validation_failed',
        423 => 'locked',
        426 => 'upgrade_required',
        429 => 'too_many_requests',
        503 => 'unavailable',
    ];

    protected $dontReport = [ApiException::class];

    protected $dontFlash = ['current_password', 'password', 'password_confirmation'];

    /**
     * A full disk may refuse the log too: the answer must still go out, so
     * a log that cannot be written is given up.
     */
    public function report(Throwable $e)
    {
        if (! DiskFull::is($e)) {
            parent::report($e);

            return;
        }
        try {
            parent::report($e);
        } catch (Throwable) {
            // Nowhere to write it.
        }
    }

    public function render($request, Throwable $e)
    {
        if (! $this->wantsEnvelope($request)) {
            return parent::render($request, $e);
        }
        if ($e instanceof HttpResponseException) {
            return $e->getResponse();
        }
        if ($e instanceof ModelNotFoundException) {
            return $this->envelope($this->body('not_found', self::standardMessage(404)), 404);
        }

        $e = $this->prepareException($this->mapException($e));

        return match (true) {
            $e instanceof ApiException => $this->envelope($this->body($e->errorCode(), $e->getMessage(), $e->errors(), $e->data()), $e->status(), $e->headers()),
            $e instanceof ValidationException => $this->envelope($this->body('validation_failed', __('messages.validation_failed'), $e->errors()), $e->status),
            $e instanceof AuthenticationException => $this->envelope($this->body('unauthenticated', self::standardMessage(401)), 401),
            $e instanceof HttpExceptionInterface => $this->httpEnvelope($e),
            DiskFull::is($e) => $this->envelope($this->body(DiskFull::CODE, __('messages.disk_full')), DiskFull::STATUS),
            default => $this->serverErrorEnvelope($e),
        };
    }

    private function wantsEnvelope(Request $request): bool
    {
        return $request->is('api', 'api/*') || $request->expectsJson();
    }

    private function httpEnvelope(HttpExceptionInterface $e): JsonResponse
    {
        $status = $e->getStatusCode();
        $message = $this->isFrameworkRefusal($e)
            ? self::standardMessage($status, $e->getHeaders()['Retry-After'] ?? null)
            : $e->getMessage();
        $code = self::CODES[$status] ?? ($status >= 500 ? 'server_error' : 'http_error');

        return $this->envelope($this->body($code, $message), $status, $e->getHeaders());
    }

    private function serverErrorEnvelope(Throwable $e): JsonResponse
    {
        $body = $this->body('server_error', self::standardMessage(500));

        if (config('app.debug')) {
            $body['debug'] = [
                'exception' => get_class($e),
                'message' => $e->getMessage(),
                'file' => $e->getFile(),
                'line' => $e->getLine(),
                'trace' => array_map(
                    static fn (array $frame): array => array_diff_key($frame, ['args' => true]),
                    $e->getTrace()
                ),
            ];
        }

        return $this->envelope($body, 500);
    }

    /**
     * Whether the framework raised the error (its texts are English and
     * technical) rather than the application with a message of its own.
     */
    private function isFrameworkRefusal(HttpExceptionInterface $e): bool
    {
        return $e->getMessage() === ''
            || $e->getPrevious() !== null
            || $e instanceof ThrottleRequestsException
            || $e instanceof NotFoundHttpException
            || $e instanceof MethodNotAllowedHttpException;
    }

    /**
     * The standard text of a status in the current language; a rate limit
     * that knows its wait names the seconds.
     */
    public static function standardMessage(int $status, mixed $retryAfter = null): string
    {
        if ($status === 429 && is_numeric($retryAfter) && (int) $retryAfter > 0) {
            return trans_choice('messages.retry_in', (int) $retryAfter, ['seconds' => (int) $retryAfter]);
        }
        $key = "messages.http.$status";
        $text = __($key);

        return $text !== $key ? $text : (Response::$statusTexts[$status] ?? 'Error') . '.';
    }

    /**
     * @param  array<string, list<string>>  $errors
     * @return array<string, mixed>
     */
    private function body(string $code, string $message, array $errors = [], mixed $data = null): array
    {
        return [
            'message' => $message,
            'code' => $code,
            'errors' => (object) $errors,
            'data' => $data,
        ];
    }

    private function envelope(array $body, int $status, array $headers = []): JsonResponse
    {
        return new JsonResponse($body, $status, $headers, JsonResponse::DEFAULT_ENCODING_OPTIONS | JSON_INVALID_UTF8_SUBSTITUTE);
    }
}
