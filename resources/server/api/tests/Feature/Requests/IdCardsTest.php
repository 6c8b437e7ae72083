<?php

namespace Tests\Feature\Requests;

use App\Models\Gym;
use App\Models\Member;
use App\Models\SubscriptionRequest;
use App\Models\User;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Tests\Support\Accounts;
use Tests\TestCase;

class IdCardsTest extends TestCase
{
    use RefreshDatabase;

    /** A 1×1 PNG. */
    private const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

    private Gym $gym;

    private string $token;

    protected function setUp(): void
    {
        parent::setUp();
        $this->seed(RolesAndPermissionsSeeder::class);
        Storage::fake('local');
        $owner = Accounts::user();
        $this->gym = Accounts::gym($owner, 'owner');
        $this->token = Accounts::token($owner);
    }

    private function card(string $path, ?string $token = null)
    {
        return $this->get("/api/v1/gyms/{$this->gym->id}/$path", Accounts::bearer($token ?? $this->token) + ['Accept' => 'application/json']);
    }

    private function userWithCard(?string $path, ?string $bytes = null): User
    {
        $user = Accounts::user();
        if ($bytes !== null) {
            Storage::disk('local')->put($path, $bytes);
        }
        DB::table('users')->where('id', $user->id)->update(['id_card' => $path]);

        return $user;
    }

    public function test_staff_get_the_card_of_a_request_and_of_a_member(): void
    {
        $png = base64_decode(self::PNG);
        $user = $this->userWithCard('id-cards/u1.png', $png);
        $request = SubscriptionRequest::factory()->gym($this->gym)->by($user)->create();
        $member = Member::factory()->gym($this->gym)->create(['user_id' => $user->id]);

        foreach (["subscription-requests/{$request->id}/id-card", "members/{$member->id}/id-card"] as $path) {
            $answer = $this->card($path)->assertOk();
            $this->assertSame($png, $answer->getContent(), $path);
            $this->assertSame('image/png', $answer->headers->get('Content-Type'), $path);
            $cache = array_map('trim', explode(',', (string) $answer->headers->get('Cache-Control')));
            $this->assertEqualsCanonicalizing(['private', 'no-store'], $cache, $path);
        }

        $row = $this->json('GET', "/api/v1/gyms/{$this->gym->id}/subscription-requests", [], Accounts::bearer($this->token))->json('data.0');
        $this->assertTrue($row['user']['has_id_card']);
        $this->assertSame("/gyms/{$this->gym->id}/subscription-requests/{$request->id}/id-card", $row['id_card_path']);
    }

    public function test_a_file_that_is_not_an_image_is_only_offered_as_a_download(): void
    {
        $user = $this->userWithCard('id-cards/u2.png', '<html><script>alert(1)</script></html>');
        $request = SubscriptionRequest::factory()->gym($this->gym)->by($user)->create();

        $answer = $this->card("subscription-requests/{$request->id}/id-card")->assertOk();
        $this->assertSame('application/octet-stream', $answer->headers->get('Content-Type'));
        $this->assertSame('nosniff', $answer->headers->get('X-Content-Type-Options'));
        $this->assertStringStartsWith('attachment', (string) $answer->headers->get('Content-Disposition'));
    }

    public function test_no_card_is_answered_404(): void
    {
        // A file outside the folders of the disk, which a climbing path would reach.
        Storage::disk('local')->put('secret.png', base64_decode(self::PNG));
        $cases = [
            'no card sent' => $this->userWithCard(null),
            'the file is missing' => $this->userWithCard('id-cards/gone.png'),
            'a path that climbs out' => $this->userWithCard('id-cards/../secret.png'),
            'an absolute path' => $this->userWithCard('/secret.png'),
            'a folder' => $this->userWithCard('id-cards', null),
        ];
        Storage::disk('local')->put('id-cards/other.png', base64_decode(self::PNG));

        foreach ($cases as $name => $user) {
            $request = SubscriptionRequest::factory()->gym($this->gym)->by($user)->create();
            $this->card("subscription-requests/{$request->id}/id-card")->assertNotFound()->assertJsonPath('code', 'no_id_card');
            $member = Member::factory()->gym($this->gym)->create(['user_id' => $user->id]);
            $this->card("members/{$member->id}/id-card")->assertNotFound()->assertJsonPath('code', 'no_id_card');
            $rows = collect($this->json('GET', "/api/v1/gyms/{$this->gym->id}/subscription-requests", [], Accounts::bearer($this->token))->json('data'));
            $row = $rows->firstWhere('id', $request->id);
            $this->assertSame([false, null], [$row['user']['has_id_card'], $row['id_card_path']], $name);
        }
        $unlinked = Member::factory()->gym($this->gym)->create();
        $this->card("members/{$unlinked->id}/id-card")->assertNotFound()->assertJsonPath('code', 'no_id_card');
    }

    public function test_another_gyms_cards_are_not_found_and_trainers_are_refused(): void
    {
        $user = $this->userWithCard('id-cards/u3.png', base64_decode(self::PNG));
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other gym');
        $theirRequest = SubscriptionRequest::factory()->gym($other)->by($user)->create();
        $theirMember = Member::factory()->gym($other)->create(['user_id' => $user->id]);
        $binned = Member::factory()->gym($this->gym)->binned()->create(['user_id' => $user->id]);

        foreach (["subscription-requests/{$theirRequest->id}/id-card", "members/{$theirMember->id}/id-card", "members/{$binned->id}/id-card"] as $path) {
            $this->card($path)->assertNotFound()->assertJsonPath('code', 'not_found');
        }

        $tokens = Accounts::staffTokens($this->gym);
        $mine = Member::factory()->gym($this->gym)->create(['user_id' => $user->id]);
        $this->card("members/{$mine->id}/id-card", $tokens['trainer'])->assertForbidden();
        $this->card("members/{$mine->id}/id-card", $tokens['receptionist'])->assertOk();
    }
}
