<?php

namespace Tests\Feature\Gym;

use App\Models\GymEquipment;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Http\UploadedFile;
use Illuminate\Support\Facades\Storage;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The gym's equipment: added with a photo, its status and photo changed, deleted. */
class EquipmentTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const PNG = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89";

    private const JPEG = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        Storage::fake('public');
    }

    /** A multipart POST to one of the gym's routes, as the page sends its forms. */
    private function form(string $path, array $body): TestResponse
    {
        return $this->post("/api/v1/gyms/{$this->gym->id}$path", $body, $this->bearer() + ['Accept' => 'application/json']);
    }

    private static function photo(string $bytes = self::PNG): UploadedFile
    {
        return UploadedFile::fake()->createWithContent('photo.png', $bytes);
    }

    public function test_an_item_is_added_with_its_photo_and_defaults(): void
    {
        $item = $this->form('/equipment', ['name' => ' Rowing machine ', 'category' => '', 'image' => self::photo()])->assertCreated()->json('data');

        $this->assertSame(['Rowing machine', 'General', 1, 'available'], [$item['name'], $item['category'], $item['quantity'], $item['status']]);
        $stored = GymEquipment::query()->findOrFail($item['id'])->image;
        $this->assertMatchesRegularExpression('#^equipment/[A-Za-z0-9]{40}\.png$#D', $stored);
        $this->assertSame(asset('storage/' . $stored), $item['image']);

        $this->form('/equipment', ['name' => 'Bench', 'category' => 'Weights', 'quantity' => '4', 'image' => self::photo()])->assertCreated();
        $list = $this->send('GET', '/equipment')->assertOk()->json('data');
        $this->assertSame([['General', 'Rowing machine', 1], ['Weights', 'Bench', 4]], array_map(static fn (array $i): array => [$i['category'], $i['name'], $i['quantity']], $list));
    }

    public function test_a_new_item_out_of_bounds_or_without_a_photo_is_refused(): void
    {
        $cases = [
            'no photo' => ['image', ['name' => 'Bench']],
            'a photo that is not an image' => ['image', ['name' => 'Bench', 'image' => self::photo('<?php echo 1;')]],
            'a photo as text' => ['image', ['name' => 'Bench', 'image' => 'https://example.test/b.png']],
            'no name' => ['name', ['name' => ' ', 'image' => self::photo()]],
            'a category too long' => ['category', ['name' => 'Bench', 'category' => str_repeat('c', 101), 'image' => self::photo()]],
            'quantity 0' => ['quantity', ['name' => 'Bench', 'quantity' => '0', 'image' => self::photo()]],
            'quantity 10001' => ['quantity', ['name' => 'Bench', 'quantity' => '10001', 'image' => self::photo()]],
            'quantity 1.5' => ['quantity', ['name' => 'Bench', 'quantity' => '1.5', 'image' => self::photo()]],
            'an unknown status' => ['status', ['name' => 'Bench', 'status' => 'broken', 'image' => self::photo()]],
        ];
        foreach ($cases as $name => [$field, $body]) {
            $answer = $this->form('/equipment', $body);
            $this->assertSame([422, [$field]], [$answer->status(), array_keys($answer->json('errors') ?? [])], $name);
        }
        $this->assertSame('Add a photo of the equipment.', $this->form('/equipment', ['name' => 'Bench'])->json('errors.image.0'));
        $this->assertSame(0, GymEquipment::query()->count());
        $this->assertSame([], Storage::disk('public')->allFiles());
    }

    public function test_status_changes_by_put_and_a_new_photo_arrives_by_post_with_method_put(): void
    {
        $item = $this->form('/equipment', ['name' => 'Bike', 'category' => 'Cardio', 'quantity' => 3, 'image' => self::photo()])->json('data');
        $old = GymEquipment::query()->findOrFail($item['id'])->image;

        $changed = $this->send('PUT', "/equipment/{$item['id']}", ['status' => 'out_of_order'])->assertOk()->json('data');
        $this->assertSame(['Bike', 'Cardio', 3, 'out_of_order', $item['image']], [$changed['name'], $changed['category'], $changed['quantity'], $changed['status'], $changed['image']]);
        $this->assertSame(422, $this->send('PUT', "/equipment/{$item['id']}", ['status' => 'lost'])->status());

        // The page's multipart POST with _method=PUT reaches the update.
        $photo = $this->form("/equipment/{$item['id']}", ['_method' => 'PUT', 'image' => UploadedFile::fake()->createWithContent('new.jpg', self::JPEG)])
            ->assertOk()->json('data');
        $new = GymEquipment::query()->findOrFail($item['id'])->image;
        $this->assertStringEndsWith('.jpg', $new);
        $this->assertSame([asset('storage/' . $new), 'out_of_order'], [$photo['image'], $photo['status']]);
        Storage::disk('public')->assertMissing($old);
        $this->assertSame([$new], Storage::disk('public')->allFiles());

        $this->send('DELETE', "/equipment/{$item['id']}")->assertOk()->assertExactJson(['data' => null]);
        $this->assertSame([], Storage::disk('public')->allFiles());
        $this->assertSame([], $this->send('GET', '/equipment')->json('data'));
    }

    public function test_equipment_of_another_gym_is_not_found(): void
    {
        $theirs = Accounts::gym(Accounts::user(), 'owner', 'Their gym');
        $item = GymEquipment::factory()->gym($theirs)->create();

        $this->assertSame(404, $this->send('PUT', "/equipment/{$item->id}", ['status' => 'maintenance'])->status());
        $this->assertSame(404, $this->form("/equipment/{$item->id}", ['_method' => 'PUT', 'image' => self::photo()])->status());
        $this->assertSame(404, $this->send('DELETE', "/equipment/{$item->id}")->status());
        $this->assertSame(['available', true], [$item->refresh()->status, $item->exists]);
        $this->assertSame([], $this->send('GET', '/equipment')->json('data'));
        $this->assertSame([], Storage::disk('public')->allFiles());
    }
}
