<?php

namespace Tests\Feature\Gym;

use App\Services\Catalog\Sports;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Http\UploadedFile;
use Illuminate\Support\Facades\Storage;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The gym's profile as members see it in the app: read, edit, photos. */
class GymProfileTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const PNG = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89";

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
    }

    /** @return array<string, mixed> a full, valid profile form */
    private static function form(array $changes = []): array
    {
        return array_merge([
            'name' => 'Iron Gym',
            'description' => 'Free weights and classes.',
            'phone' => '0555 12 34 56',
            'email' => 'Contact@Iron.example',
            'wilaya' => 'Béjaïa',
            'city' => 'Akbou',
            'address' => '12 rue des Frères',
            'latitude' => '36.7538',
            'longitude' => '3.0588',
            'opening_hours' => ['saturday' => ['08:00', '22:00'], 'friday' => null, 'monday' => ['18:00', '01:30']],
            'sports' => ['yoga', 'boxing', 'yoga'],
            'amenities' => ['WiFi', 'Parking'],
        ], $changes);
    }

    public function test_a_saved_profile_is_answered_with_all_seven_days_and_numbers(): void
    {
        $saved = $this->send('PUT', '', self::form())->assertOk()->json('data');
        $read = $this->send('GET', '')->assertOk()->json('data');

        $this->assertSame($saved, $read);
        $this->assertSame([
            'saturday' => ['08:00', '22:00'], 'sunday' => null, 'monday' => ['18:00', '01:30'], 'tuesday' => null,
            'wednesday' => null, 'thursday' => null, 'friday' => null,
        ], $read['opening_hours']);
        $this->assertSame(['saturday', 'sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday'], array_keys($read['opening_hours']));
        // Lists without repeats, in the order of their catalogues.
        $this->assertSame(['boxing', 'yoga'], $read['sports']);
        $this->assertSame(['Parking', 'WiFi'], $read['amenities']);
        $this->assertSame([36.7538, 3.0588], [$read['latitude'], $read['longitude']]);
        $this->assertSame(['0555123456', 'contact@iron.example', 'Béjaïa'], [$read['phone'], $read['email'], $read['wilaya']]);
        $this->assertSame($this->gym->code, $read['code']);
        foreach (['id', 'is_verified', 'currency', 'timezone', 'logo', 'cover_image', 'description', 'city', 'address'] as $key) {
            $this->assertArrayHasKey($key, $read);
        }

        // Empty texts clear the fields; the location may be cleared one coordinate at a time.
        $cleared = $this->send('PUT', '', self::form(['description' => '', 'latitude' => '', 'longitude' => '3.1', 'wilaya' => null, 'sports' => []]))
            ->assertOk()->json('data');
        $this->assertSame([null, null, 3.1, null, []], [$cleared['description'], $cleared['latitude'], $cleared['longitude'], $cleared['wilaya'], $cleared['sports']]);
    }

    public function test_a_form_out_of_bounds_is_refused_on_its_field_and_changes_nothing(): void
    {
        $this->send('PUT', '', self::form())->assertOk();
        $cases = [
            'latitude 91' => ['latitude', ['latitude' => 91]],
            'a latitude that is not a number' => ['latitude', ['latitude' => 'abc']],
            'longitude -181' => ['longitude', ['longitude' => '-181']],
            'no name' => ['name', ['name' => '  ']],
            'a name too long' => ['name', ['name' => str_repeat('a', 256)]],
            'an about text too long' => ['description', ['description' => str_repeat('a', 2001)]],
            'an e-mail address without @' => ['email', ['email' => 'iron.example']],
            'a phone of letters' => ['phone', ['phone' => 'call us']],
            'a wilaya that is not one of the 58' => ['wilaya', ['wilaya' => 'Paris']],
            'hour 25' => ['opening_hours', ['opening_hours' => ['sunday' => ['08:00', '25:00']]]],
            'one time only' => ['opening_hours', ['opening_hours' => ['sunday' => ['08:00']]]],
            'a time without leading zero' => ['opening_hours', ['opening_hours' => ['sunday' => ['8:00', '22:00']]]],
            'an unknown day' => ['opening_hours', ['opening_hours' => ['sunday' => null, 'funday' => ['08:00', '22:00']]]],
            'a day that is a text' => ['opening_hours', ['opening_hours' => ['sunday' => 'closed']]],
            'a list instead of days' => ['opening_hours', ['opening_hours' => [['08:00', '22:00']]]],
            'hours as a text' => ['opening_hours', ['opening_hours' => '08:00-22:00']],
            'an unknown sport' => ['sports', ['sports' => ['yoga', 'quidditch']]],
            'an unknown amenity' => ['amenities', ['amenities' => ['Parking', 'Pool']]],
        ];
        $before = $this->send('GET', '')->json('data');
        foreach ($cases as $name => [$field, $changes]) {
            $answer = $this->send('PUT', '', self::form($changes));
            $this->assertSame([422, 'validation_failed', [$field]], [$answer->status(), $answer->json('code'), array_keys($answer->json('errors') ?? [])], $name);
        }
        $this->assertSame($before, $this->send('GET', '')->json('data'));
        $this->assertSame(['Choose sports from the list.'], $this->send('PUT', '', self::form(['sports' => ['chess']]))->json('errors.sports'));
    }

    public function test_every_sport_of_the_catalogue_is_taken(): void
    {
        $this->assertSame(Sports::ALL, $this->send('PUT', '', self::form(['sports' => array_reverse(Sports::ALL)]))->assertOk()->json('data.sports'));
    }

    private function upload(array $files): TestResponse
    {
        return $this->post("/api/v1/gyms/{$this->gym->id}/update", $files, $this->bearer() + ['Accept' => 'application/json']);
    }

    public function test_the_logo_and_cover_are_uploaded_checked_and_replaced(): void
    {
        Storage::fake('public');
        $logo = $this->upload(['logo' => UploadedFile::fake()->createWithContent('logo.png', self::PNG)])->assertOk()->json('data.logo');
        $first = $this->gym->refresh()->logo;
        $this->assertMatchesRegularExpression('#^gyms/[A-Za-z0-9]{40}\.png$#D', $first);
        $this->assertSame(asset('storage/' . $first), $logo);

        $cover = $this->upload(['cover_image' => UploadedFile::fake()->createWithContent('c.png', self::PNG)])->assertOk()->json('data');
        $this->assertSame($logo, $cover['logo']);
        $this->assertNotNull($cover['cover_image']);

        $this->upload(['logo' => UploadedFile::fake()->createWithContent('new.png', self::PNG)])->assertOk();
        Storage::disk('public')->assertMissing($first);
        $this->assertCount(2, Storage::disk('public')->allFiles());

        $refused = [
            'a script' => [['logo' => UploadedFile::fake()->createWithContent('x.png', '<?php echo 1;')], 'logo'],
            'a URL as text' => [['cover_image' => 'https://example.test/c.png'], 'cover_image'],
            'no file' => [[], 'logo'],
        ];
        foreach ($refused as $name => [$body, $field]) {
            $answer = $this->upload($body);
            $this->assertSame([422, [$field]], [$answer->status(), array_keys($answer->json('errors') ?? [])], $name);
        }
        $this->assertCount(2, Storage::disk('public')->allFiles());
    }

    public function test_only_those_who_manage_the_gym_reach_the_profile(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $expected = ['owner' => 200, 'manager' => 200, 'receptionist' => 403, 'trainer' => 403, 'another gym\'s owner' => 404];
        foreach ($expected as $role => $status) {
            $headers = Accounts::bearer($tokens[$role]);
            $this->assertSame($status, $this->getJson("/api/v1/gyms/{$this->gym->id}", $headers)->status(), "$role reads");
            $this->assertSame($status, $this->putJson("/api/v1/gyms/{$this->gym->id}", self::form(), $headers)->status(), "$role saves");
        }
    }
}
