<?php

namespace Tests\Feature;

use App\Auth\Credentials;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Http\Exceptions\ThrottleRequestsException;
use Illuminate\Support\Facades\Route;
use Tests\Support\Accounts;
use Tests\TestCase;

class LocaleTest extends TestCase
{
    use RefreshDatabase;

    private const TEXTS = [
        'fr' => [
            'required' => 'Le champ mot de passe est obligatoire.',
            'phone' => "Le numéro saisi dans le champ téléphone n'est pas valide.",
            'failed' => 'Identifiant ou mot de passe incorrect.',
            'locked' => 'Trop de tentatives de connexion. Réessayez dans 60 secondes.',
            'not_found' => 'Introuvable.',
        ],
        'ar' => [
            'required' => 'حقل كلمة المرور مطلوب.',
            'phone' => 'صيغة رقم الهاتف غير صحيحة.',
            'failed' => 'بيانات الدخول غير صحيحة.',
            'locked' => 'محاولات دخول كثيرة. يُرجى المحاولة بعد 60 ثانية.',
            'not_found' => 'غير موجود.',
        ],
        'en' => [
            'required' => 'The password field is required.',
            'phone' => 'The phone must be a valid phone number.',
            'failed' => 'These credentials do not match our records.',
            'locked' => 'Too many sign-in attempts. Try again in 60 seconds.',
            'not_found' => 'Not found.',
        ],
    ];

    /** @return array<string, array{string, string}> */
    public static function languages(): array
    {
        return [
            'French' => ['fr', 'fr'],
            'Arabic' => ['ar', 'ar'],
            'English' => ['en', 'en'],
            'a region of a language' => ['fr-DZ', 'fr'],
            'the best of a weighted list' => ['ar-DZ,ar;q=0.9,fr;q=0.8', 'ar'],
            'weights before order' => ['fr;q=0.4, en;q=0.9', 'en'],
            'unknown languages skipped' => ['de-DE, es;q=0.9, ar;q=0.1', 'ar'],
            'a refused language skipped' => ['en;q=0, fr;q=0.2', 'fr'],
            'an unsupported language gets French' => ['de', 'fr'],
            'no language gets French' => ['', 'fr'],
        ];
    }

    /** @dataProvider languages */
    public function test_validation_and_sign_in_failures_speak_the_requests_language(string $header, string $locale): void
    {
        $texts = self::TEXTS[$locale];
        $this->withHeaders(['Accept-Language' => $header]);
        Accounts::user(['phone' => '0555123456']);

        $invalid = $this->postJson('/api/v1/auth/login', ['login' => '0555123456'])
            ->assertStatus(422)->assertJsonPath('code', 'validation_failed')->assertHeader('Content-Language', $locale);
        $this->assertSame(['message', 'code', 'errors', 'data'], array_keys($invalid->json()));
        $invalid->assertJsonPath('errors.password.0', $texts['required']);

        $this->postJson('/api/v1/auth/register-gym', ['phone' => '12-ab'])
            ->assertStatus(422)->assertJsonPath('errors.phone.0', $texts['phone']);

        $this->postJson('/api/v1/auth/login', ['login' => '0555123456', 'password' => 'wrong'])
            ->assertStatus(422)
            ->assertJsonPath('code', 'invalid_credentials')
            ->assertJsonPath('message', $texts['failed'])
            ->assertJsonPath('errors.login.0', $texts['failed']);

        $this->getJson('/api/v1/nothing-here')->assertNotFound()->assertJsonPath('message', $texts['not_found']);
    }

    /**
     * @return array<string, array{string, string, array<string, mixed>, array<string, string>, int, string, string, string}>
     *   method, path, body, headers, status, code, French and Arabic message
     */
    public static function envelopes(): array
    {
        return [
            'signed out' => ['GET', '/api/v1/auth/me', [], [], 401, 'unauthenticated', 'Vous devez vous connecter.', 'يُرجى تسجيل الدخول.'],
            'wrong method' => ['POST', '/api/v1/server', [], [], 405, 'method_not_allowed', 'Méthode non autorisée.', 'طريقة الطلب غير مسموح بها.'],
            'server failure' => ['GET', '/api/v1/test/crash', [], [], 500, 'server_error', 'Erreur du serveur.', 'خطأ في الخادم.'],
            'desktop too old' => ['GET', '/api/v1/auth/me', [], ['X-Corvel-Desktop' => '0.9.0'], 426, 'upgrade_required',
                'Cette version de Tarvo Desktop est trop ancienne pour ce serveur. Installez la mise à jour pour continuer.',
                'إصدار Tarvo Desktop هذا قديم جدًا بالنسبة لهذا الخادم. يُرجى تثبيت التحديث للمتابعة.'],
            'bad idempotency key' => ['POST', '/api/v1/auth/logout', [], ['Idempotency-Key' => ''], 400, 'invalid_idempotency_key',
                "L'en-tête Idempotency-Key doit contenir de 1 à 255 caractères ASCII visibles.",
                'يجب أن تتكون الترويسة Idempotency-Key من 1 إلى 255 حرفًا مرئيًا من ASCII.'],
        ];
    }

    /**
     * @dataProvider envelopes
     * @param  array<string, mixed>  $body
     * @param  array<string, string>  $headers
     */
    public function test_error_envelopes_keep_their_code_and_speak_the_language(string $method, string $path, array $body, array $headers, int $status, string $code, string $fr, string $ar): void
    {
        Route::middleware('api')->get('/api/v1/test/crash', fn () => throw new \RuntimeException('detail'));

        foreach (['fr' => $fr, 'ar' => $ar] as $locale => $message) {
            $answer = $this->json($method, $path, $body, $headers + ['Accept-Language' => $locale])->assertStatus($status);
            $this->assertSame(['message' => $message, 'code' => $code, 'errors' => [], 'data' => $answer->json('data')], $answer->json());
        }
    }

    /** @return array<string, array{string}> */
    public static function locales(): array
    {
        return ['French' => ['fr'], 'Arabic' => ['ar'], 'English' => ['en']];
    }

    /** @dataProvider locales */
    public function test_a_locked_sign_in_names_the_seconds_to_wait(string $locale): void
    {
        $this->withHeaders(['Accept-Language' => $locale]);
        for ($i = 0; $i < Credentials::MAX_ATTEMPTS_PER_LOGIN; $i++) {
            $this->postJson('/api/v1/auth/login', ['login' => '0555123456', 'password' => 'wrong'])->assertStatus(422);
        }

        $this->postJson('/api/v1/auth/login', ['login' => '0555123456', 'password' => 'wrong'])
            ->assertStatus(429)
            ->assertHeader('Retry-After', '60')
            ->assertJsonPath('errors.login.0', self::TEXTS[$locale]['locked']);
    }

    /** @return array<string, array{int, string, string}> */
    public static function waits(): array
    {
        return [
            'one' => [1, 'ar', 'طلبات كثيرة. يُرجى المحاولة بعد ثانية واحدة.'],
            'two' => [2, 'ar', 'طلبات كثيرة. يُرجى المحاولة بعد ثانيتين.'],
            'a few' => [7, 'ar', 'طلبات كثيرة. يُرجى المحاولة بعد 7 ثوانٍ.'],
            'many' => [45, 'ar', 'طلبات كثيرة. يُرجى المحاولة بعد 45 ثانية.'],
            'a hundred and more' => [300, 'ar', 'طلبات كثيرة. يُرجى المحاولة بعد 300 ثانية.'],
            'one in French' => [1, 'fr', 'Trop de requêtes. Réessayez dans 1 seconde.'],
            'one in English' => [1, 'en', 'Too many requests. Try again in 1 second.'],
        ];
    }

    /** @dataProvider waits */
    public function test_a_rate_limit_of_the_framework_counts_its_seconds_in_the_language(int $seconds, string $locale, string $text): void
    {
        Route::middleware('api')->get('/api/v1/test/busy', function () use ($seconds) {
            throw new ThrottleRequestsException('Too Many Attempts.', null, ['Retry-After' => $seconds]);
        });

        $this->getJson('/api/v1/test/busy', ['Accept-Language' => $locale])
            ->assertStatus(429)
            ->assertJsonPath('code', 'too_many_requests')
            ->assertJsonPath('message', $text);
    }
}
