<?php

namespace Tests\Feature;

use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\TestCase;

class RegisterGymTest extends TestCase
{
    use RefreshDatabase;

    protected function setUp(): void
    {
        parent::setUp();
        $this->seed(RolesAndPermissionsSeeder::class);
    }

    /** @return array<string, mixed> */
    private static function form(array $changes = []): array
    {
        return array_replace_recursive([
            'name' => 'Karim Haddad',
            'phone' => '0555 98 76 54',
            'email' => 'Karim@Example.test',
            'password' => 'long enough',
            'password_confirmation' => 'long enough',
            'locale' => 'fr',
            'gym' => ['name' => 'Atlas Fitness', 'wilaya' => 'Oran', 'city' => 'Bir El Djir', 'address' => '', 'phone' => '0555 98 76 54'],
        ], $changes);
    }

    public function test_registration_creates_the_owner_and_the_gym_and_the_owner_can_sign_in(): void
    {
        $answer = $this->postJson('/api/v1/auth/register-gym', self::form())->assertCreated();

        $this->assertSame(['user', 'gym'], array_keys($answer->json('data')));
        $answer->assertJsonPath('data.user.name', 'Karim Haddad')
            ->assertJsonPath('data.user.phone', '0555987654')
            ->assertJsonPath('data.user.email', 'karim@example.test')
            ->assertJsonPath('data.user.locale', 'fr')
            ->assertJsonPath('data.gym.name', 'Atlas Fitness')
            ->assertJsonPath('data.gym.wilaya', 'Oran')
            ->assertJsonPath('data.gym.address', null)
            ->assertJsonPath('data.gym.is_verified', false);
        $this->assertMatchesRegularExpression('/^[A-HJ-NP-Z2-9]{6}$/', $answer->json('data.gym.code'));
        $this->assertArrayNotHasKey('password', $answer->json('data.user'));

        $token = $this->postJson('/api/v1/auth/login', ['login' => '0555 98 76 54', 'password' => 'long enough', 'device_name' => 'Tarvo Desktop'])
            ->assertOk()->json('data.token');
        $this->getJson('/api/v1/me/managed-gyms', Accounts::bearer($token))
            ->assertJsonPath('data.0.gym.id', $answer->json('data.gym.id'))
            ->assertJsonPath('data.0.role', 'owner')
            ->assertJsonPath('data.0.abilities', RolesAndPermissionsSeeder::ABILITIES);
    }

    /** @return array<string, array{array<string, mixed>, string}> */
    public static function refusedForms(): array
    {
        return [
            'phone already has an account, written otherwise' => [['phone' => '+213 555 11 22 33'], 'phone'],
            'not a phone number' => [['phone' => '12-ab'], 'phone'],
            'e-mail already has an account' => [['email' => 'TAKEN@example.test'], 'email'],
            'passwords differ' => [['password_confirmation' => 'something else'], 'password'],
            'password too short' => [['password' => 'short', 'password_confirmation' => 'short'], 'password'],
            'gym without a name' => [['gym' => ['name' => ' ']], 'gym.name'],
            'gym without a wilaya' => [['gym' => ['wilaya' => null]], 'gym.wilaya'],
            'unknown language' => [['locale' => 'de'], 'locale'],
        ];
    }

    /**
     * @dataProvider refusedForms
     * @param  array<string, mixed>  $changes
     */
    public function test_refused_forms_name_the_field_and_create_nothing(array $changes, string $field): void
    {
        Accounts::user(['phone' => '0555112233', 'email' => 'taken@example.test']);

        $answer = $this->postJson('/api/v1/auth/register-gym', self::form($changes))
            ->assertStatus(422)
            ->assertJsonPath('code', 'validation_failed');

        $this->assertSame([$field], array_keys($answer->json('errors')));
        $this->assertSame(1, User::query()->count());
        $this->assertSame(0, Gym::query()->count());
    }

    /** @return array<string, array{string, int}> */
    public static function modes(): array
    {
        return [
            "a gym's PC serves one gym" => ['gym-pc', 403],
            'the hosted service takes any number' => ['hosted', 201],
        ];
    }

    /** @dataProvider modes */
    public function test_a_second_gym_can_register_only_on_the_hosted_service(string $server, int $status): void
    {
        config(['tarvo.server' => $server]);
        $this->postJson('/api/v1/auth/register-gym', self::form())->assertCreated();

        $second = $this->postJson('/api/v1/auth/register-gym', self::form(['phone' => '0666000111', 'email' => null]))->assertStatus($status);

        if ($status === 403) {
            $second->assertJsonPath('code', 'registration_closed');
        }
        $this->assertSame($status === 201 ? 2 : 1, GymStaff::query()->where('role', 'owner')->count());
    }

    public function test_the_server_probe_of_a_gym_pc_names_its_gym_once_there_is_one(): void
    {
        $this->getJson('/api/v1/server')->assertJsonPath('data.gym.name', 'Tarvo');
        $this->postJson('/api/v1/auth/register-gym', self::form())->assertCreated();

        $this->getJson('/api/v1/server')->assertJsonPath('data.gym.name', 'Atlas Fitness');

        config(['tarvo.server' => 'hosted']);
        $this->getJson('/api/v1/server')->assertJsonPath('data.gym.name', 'Tarvo');
    }
}
