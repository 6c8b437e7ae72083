<?php

namespace Tests\Feature\Staff;

use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use App\Services\Admin\SuperAdmins;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\Hash;
use Tests\Support\Accounts;
use Tests\TestCase;

/** Adding staff, changing their role and removing them, with who may touch whom. */
class StaffChangesTest extends TestCase
{
    use RefreshDatabase;

    private Gym $gym;

    /** @var array<string, GymStaff> the gym's entries: owner, manager (a second one), receptionist, trainer */
    private array $entries = [];

    protected function setUp(): void
    {
        parent::setUp();
        $this->seed(RolesAndPermissionsSeeder::class);
        $this->withHeader('Accept-Language', 'en');
        $owner = Accounts::user(['name' => 'Owner']);
        $this->gym = Accounts::gym($owner, 'owner');
        $this->entries['owner'] = GymStaff::query()->where('user_id', $owner->id)->sole();
        foreach (['manager', 'receptionist', 'trainer'] as $role) {
            $this->entries[$role] = $this->entry($role);
        }
    }

    private function entry(string $role, ?User $user = null): GymStaff
    {
        return GymStaff::query()->create(['gym_id' => $this->gym->id, 'user_id' => ($user ?? Accounts::user())->id, 'role' => $role]);
    }

    /** The actor's staff entry in the gym; "super admin" is a manager of the gym who administers the platform. */
    private function actor(string $actor): GymStaff
    {
        return match ($actor) {
            'owner' => $this->entries['owner'],
            'manager' => $this->entry('manager'),
            'receptionist' => $this->entry('receptionist'),
            'super admin' => tap($this->entry('manager'), static fn (GymStaff $e) => SuperAdmins::grant($e->user)),
        };
    }

    private function as(GymStaff $actor, string $method, string $path, array $body = []): \Illuminate\Testing\TestResponse
    {
        return $this->json($method, "/api/v1/gyms/{$this->gym->id}$path", $body, Accounts::bearer(Accounts::token($actor->user)));
    }

    /** @return array<string, array{string, string, int, ?string}> actor, action, status, code */
    public static function matrix(): array
    {
        $cases = [];
        $expected = [
            //                 give manager, change manager, remove manager, change owner, change self, give receptionist
            'owner' => [201, 200, 200, 403, 403, 201],
            'manager' => [403, 403, 403, 403, 403, 201],
            'receptionist' => [403, 403, 403, 403, 403, 403],
            'super admin' => [201, 200, 200, 403, 403, 201],
        ];
        $actions = ['give manager', 'change manager', 'remove manager', 'change owner', 'change self', 'give receptionist'];
        foreach ($expected as $actor => $statuses) {
            foreach ($actions as $i => $action) {
                $code = match (true) {
                    $statuses[$i] !== 403 => null,
                    $actor === 'receptionist' => 'forbidden',
                    // The owner's own entry is the owner's entry.
                    $action === 'change owner', $actor === 'owner' => 'staff_owner_locked',
                    $action === 'change self' => 'staff_self_locked',
                    default => 'staff_forbidden',
                };
                $cases["$actor: $action"] = [$actor, $action, $statuses[$i], $code];
            }
        }

        return $cases;
    }

    /** @dataProvider matrix */
    public function test_who_may_touch_whom(string $actorName, string $action, int $status, ?string $code): void
    {
        $actor = $this->actor($actorName);
        $newcomer = Accounts::user();
        $before = GymStaff::query()->orderBy('id')->get(['id', 'role', 'user_id'])->toArray();

        $response = match ($action) {
            'give manager' => $this->as($actor, 'POST', '/staff', ['login' => $newcomer->phone, 'role' => 'manager']),
            'change manager' => $this->as($actor, 'PUT', "/staff/{$this->entries['manager']->id}", ['role' => 'trainer']),
            'remove manager' => $this->as($actor, 'DELETE', "/staff/{$this->entries['manager']->id}"),
            'change owner' => $this->as($actor, 'PUT', "/staff/{$this->entries['owner']->id}", ['role' => 'receptionist']),
            'change self' => $this->as($actor, 'PUT', "/staff/{$actor->id}", ['role' => 'trainer']),
            'give receptionist' => $this->as($actor, 'POST', '/staff', ['login' => $newcomer->email, 'role' => 'receptionist']),
        };

        $response->assertStatus($status);
        if ($code !== null) {
            $response->assertJsonPath('code', $code);
            $this->assertSame($before, GymStaff::query()->orderBy('id')->get(['id', 'role', 'user_id'])->toArray(), 'a refusal changes nothing');
        }
    }

    public function test_nobody_gives_the_owner_role_nor_an_unknown_one_and_nobody_removes_the_owner(): void
    {
        $owner = $this->entries['owner'];
        $this->as($owner, 'PUT', "/staff/{$this->entries['trainer']->id}", ['role' => 'owner'])->assertForbidden()->assertJsonPath('code', 'staff_owner_locked');
        $this->as($owner, 'POST', '/staff', ['login' => Accounts::user()->phone, 'role' => 'owner'])->assertForbidden()->assertJsonPath('code', 'staff_owner_locked');
        $this->as($owner, 'PUT', "/staff/{$this->entries['trainer']->id}", ['role' => 'super_admin'])->assertStatus(422)->assertJsonValidationErrors('role');
        $this->as($owner, 'DELETE', "/staff/{$owner->id}")->assertForbidden()->assertJsonPath('code', 'staff_owner_locked');

        $admin = $this->actor('super admin');
        $this->as($admin, 'DELETE', "/staff/{$owner->id}")->assertForbidden()->assertJsonPath('code', 'staff_owner_locked');
        $this->assertSame('owner', $owner->fresh()->role);
    }

    public function test_a_manager_changes_and_removes_front_desk_staff_but_not_another_gyms(): void
    {
        $manager = $this->actor('manager');
        $changed = $this->as($manager, 'PUT', "/staff/{$this->entries['receptionist']->id}", ['role' => 'trainer'])->assertOk()
            ->assertJsonPath('data.role', 'trainer')->json('data.user');
        $this->assertSame(['id', 'name', 'phone', 'email', 'avatar'], array_keys($changed));
        $this->as($manager, 'DELETE', "/staff/{$this->entries['trainer']->id}")->assertOk()->assertJsonPath('data', null);
        $this->assertNull($this->entries['trainer']->fresh());

        $elsewhere = GymStaff::query()->where('gym_id', Accounts::gym(Accounts::user(), 'owner', 'Other')->id)->sole();
        $elsewhere->forceFill(['role' => 'trainer'])->save();
        $this->as($manager, 'DELETE', "/staff/{$elsewhere->id}")->assertNotFound();
        $this->assertNotNull($elsewhere->fresh());
    }

    public function test_an_existing_account_is_found_by_its_phone_as_sign_in_writes_it_and_added_once(): void
    {
        $owner = $this->entries['owner'];
        $karim = Accounts::user(['phone' => '0555123456', 'name' => 'Karim']);
        $password = $karim->password;

        $this->as($owner, 'POST', '/staff', ['login' => '+213 555 12 34 56', 'role' => 'trainer', 'name' => 'Other', 'password' => 'newpassword'])
            ->assertCreated()->assertJsonPath('data.role', 'trainer')->assertJsonPath('data.user.name', 'Karim');
        $this->assertSame($password, $karim->fresh()->password, 'adding never changes an existing password');

        $this->as($owner, 'POST', '/staff', ['login' => '0555 12 34 56', 'role' => 'receptionist'])
            ->assertStatus(422)->assertJsonValidationErrors('login');
        $this->assertSame(1, GymStaff::query()->where('user_id', $karim->id)->count());
    }

    public function test_a_login_without_account_needs_a_name_and_a_password_to_create_one(): void
    {
        $owner = $this->entries['owner'];
        $this->as($owner, 'POST', '/staff', ['login' => '0661 00 11 22', 'role' => 'receptionist'])
            ->assertStatus(422)->assertJsonPath('code', 'staff_account_details_required');
        $this->as($owner, 'POST', '/staff', ['login' => '0661 00 11 22', 'role' => 'receptionist', 'name' => 'Sara'])
            ->assertStatus(422)->assertJsonPath('code', 'staff_account_details_required')->assertJsonValidationErrors('password');
        $this->as($owner, 'POST', '/staff', ['login' => '0661 00 11 22', 'role' => 'receptionist', 'name' => 'Sara', 'password' => 'short12'])
            ->assertStatus(422)->assertJsonValidationErrors('password');
        $this->as($owner, 'POST', '/staff', ['login' => 'not a login', 'role' => 'receptionist', 'name' => 'Sara', 'password' => 'long enough'])
            ->assertStatus(422)->assertJsonValidationErrors('login');
        $this->assertFalse(User::query()->where('name', 'Sara')->exists());

        $response = $this->as($owner, 'POST', '/staff', ['login' => '0661 00 11 22', 'role' => 'receptionist', 'name' => ' Sara ', 'password' => 'long enough'])
            ->assertCreated()->assertJsonPath('data.user.phone', '0661001122')->assertJsonPath('data.user.name', 'Sara');
        $this->assertStringNotContainsString('long enough', $response->getContent());
        $sara = User::query()->where('phone', '0661001122')->sole();
        $this->assertNotSame('long enough', $sara->password);
        $this->assertTrue(Hash::check('long enough', $sara->password));
        $this->postJson('/api/v1/auth/login', ['login' => '0661001122', 'password' => 'long enough', 'device_name' => 'test'])->assertOk();

        $this->as($owner, 'POST', '/staff', ['login' => 'Coach@Example.TEST', 'role' => 'trainer', 'name' => 'Coach', 'password' => 'long enough'])
            ->assertCreated()->assertJsonPath('data.user.email', 'coach@example.test')->assertJsonPath('data.user.phone', null);
    }
}
