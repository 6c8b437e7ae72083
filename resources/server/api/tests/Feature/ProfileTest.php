<?php

namespace Tests\Feature;

use App\Models\User;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\TestCase;

class ProfileTest extends TestCase
{
    use RefreshDatabase;

    private User $user;

    private string $token;

    protected function setUp(): void
    {
        parent::setUp();
        $this->user = Accounts::user(['name' => 'Sara', 'email' => 'sara@example.test', 'locale' => 'ar']);
        $this->token = Accounts::token($this->user);
    }

    private function update(array $fields, ?string $token = null): \Illuminate\Testing\TestResponse
    {
        return $this->putJson('/api/v1/auth/profile', $fields, Accounts::bearer($token ?? $this->token));
    }

    public function test_only_the_fields_sent_change(): void
    {
        $this->update(['name' => 'Sara Meziane', 'locale' => 'en', 'email' => ''])
            ->assertOk()
            ->assertJsonPath('data.name', 'Sara Meziane')
            ->assertJsonPath('data.locale', 'en')
            ->assertJsonPath('data.email', null)
            ->assertJsonPath('data.phone', $this->user->phone);

        $this->update(['locale' => 'fr'])->assertJsonPath('data.name', 'Sara Meziane')->assertJsonPath('data.locale', 'fr');
    }

    /** @return array<string, array{array<string, mixed>, string}> */
    public static function refusedChanges(): array
    {
        return [
            "another user's phone" => [['phone' => '0777 00 00 01'], 'phone'],
            'phone removed' => [['phone' => ''], 'phone'],
            'unknown language' => [['locale' => 'de'], 'locale'],
            'new password without the current one' => [['password' => 'new secret 1', 'password_confirmation' => 'new secret 1'], 'current_password'],
            'wrong current password' => [['password' => 'new secret 1', 'password_confirmation' => 'new secret 1', 'current_password' => 'nope'], 'current_password'],
        ];
    }

    /**
     * @dataProvider refusedChanges
     * @param  array<string, mixed>  $fields
     */
    public function test_refused_changes_name_the_field_and_change_nothing(array $fields, string $field): void
    {
        Accounts::user(['phone' => '0777000001']);

        $answer = $this->update($fields + ['name' => 'Changed'])->assertStatus(422);

        $this->assertSame([$field], array_keys($answer->json('errors')));
        $this->assertSame('Sara', $this->user->fresh()->name);
    }

    public function test_a_new_password_signs_the_other_devices_out(): void
    {
        $other = Accounts::token($this->user, 'phone');

        $this->update(['password' => 'new secret 1', 'password_confirmation' => 'new secret 1', 'current_password' => Accounts::PASSWORD])->assertOk();

        $this->getJson('/api/v1/auth/me', Accounts::bearer($this->token))->assertOk();
        $this->getJson('/api/v1/auth/me', Accounts::bearer($other))->assertStatus(401);
        $login = ['login' => $this->user->phone, 'device_name' => 'Tarvo Desktop'];
        $this->postJson('/api/v1/auth/login', $login + ['password' => Accounts::PASSWORD])->assertStatus(422);
        $this->postJson('/api/v1/auth/login', $login + ['password' => 'new secret 1'])->assertOk();
    }

    public function test_a_signed_out_client_cannot_change_a_profile(): void
    {
        $this->putJson('/api/v1/auth/profile', ['name' => 'Someone'])->assertStatus(401);
    }
}
