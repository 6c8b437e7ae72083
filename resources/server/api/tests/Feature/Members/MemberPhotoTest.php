<?php

namespace Tests\Feature\Members;

use App\Exceptions\ApiException;
use App\Models\Member;
use App\Services\Support\Images;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Http\UploadedFile;
use Illuminate\Support\Facades\Storage;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Photos sent by the desk: a member's uploaded photo, and the camera's data: URLs. */
class MemberPhotoTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const JPEG = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";

    private const PNG = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89";

    private Member $member;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Storage::fake('public');
        Storage::disk('public')->put('members/old.jpg', self::JPEG);
        $this->member = Member::factory()->gym($this->gym)->create(['full_name' => 'Amine', 'photo' => 'members/old.jpg']);
    }

    private function upload(array $body): TestResponse
    {
        return $this->post(
            "/api/v1/gyms/{$this->gym->id}/members/{$this->member->id}/update",
            $body,
            $this->bearer() + ['Accept' => 'application/json', 'Accept-Language' => 'en']
        );
    }

    public function test_a_photo_is_stored_under_a_name_of_the_server_and_replaces_the_old_one(): void
    {
        $photo = UploadedFile::fake()->createWithContent('../../evil name.php.jpg', self::PNG . str_repeat("\0", 64));

        // A refused field keeps the old photo and leaves no new file behind.
        $this->upload(['phone' => '12', 'photo' => $photo])->assertStatus(422)->assertJsonStructure(['errors' => ['phone']]);
        $this->assertSame(['members/old.jpg'], Storage::disk('public')->allFiles());

        $answer = $this->upload(['full_name' => 'Amine B.', 'photo' => $photo])->assertOk()->json('data');

        $stored = $this->member->refresh()->photo;
        // Named by the server, with the extension of what the bytes are.
        $this->assertMatchesRegularExpression('#^members/[A-Za-z0-9]{40}\.png$#D', $stored);
        Storage::disk('public')->assertExists($stored);
        Storage::disk('public')->assertMissing('members/old.jpg');
        $this->assertSame(asset('storage/' . $stored), $answer['photo']);
        $this->assertSame('Amine B.', $answer['full_name']);
        $this->assertSame([$stored], Storage::disk('public')->allFiles());
    }

    public function test_a_file_that_is_not_a_photo_or_too_large_is_refused_and_changes_nothing(): void
    {
        $cases = [
            'a PHP script named .jpg' => UploadedFile::fake()->createWithContent('face.jpg', "<?php system(\$_GET['c']); ?>")->mimeType('image/jpeg'),
            'a GIF' => UploadedFile::fake()->createWithContent('face.gif', "GIF89a\x01\x00\x01\x00" . str_repeat("\0", 32)),
            'a data: URL as text' => 'data:image/png;base64,' . base64_encode(self::PNG),
            'a JPEG over 5 MB' => UploadedFile::fake()->createWithContent('big.jpg', self::JPEG . str_repeat("\0", 5 * 1024 * 1024)),
        ];
        foreach ($cases as $name => $photo) {
            $answer = $this->upload(['full_name' => 'Changed', 'photo' => $photo]);
            $this->assertSame([422, ['photo']], [$answer->getStatusCode(), array_keys($answer->json('errors') ?? [])], $name);

            $this->assertSame(['Amine', 'members/old.jpg'], [$this->member->refresh()->full_name, $this->member->photo], $name);
            $this->assertSame(['members/old.jpg'], Storage::disk('public')->allFiles(), $name);
        }
    }

    public function test_camera_data_urls_are_read_by_their_content_and_size(): void
    {
        $png = self::PNG . str_repeat("\0", 16);
        $this->assertSame($png, Images::fromDataUrl('data:image/png;base64,' . base64_encode($png), 'photo'));
        // The declared type does not matter, the bytes do: stored as what they are.
        $bytes = Images::fromDataUrl('data:image/jpeg;base64,' . base64_encode($png), 'photo');
        $this->assertStringEndsWith('.png', Images::store($bytes, 'drop-ins'));

        $refused = [
            'a script declared as a PNG' => 'data:image/png;base64,' . base64_encode('<?php echo 1;'),
            'not a data: URL' => 'https://example.test/face.jpg',
            'not base64' => 'data:image/png;base64,@@@@',
            'over 2 MB decoded' => 'data:image/jpeg;base64,' . base64_encode(self::JPEG . str_repeat("\0", 2 * 1024 * 1024)),
        ];
        foreach ($refused as $name => $value) {
            try {
                Images::fromDataUrl($value, 'photo');
                $this->fail("$name was taken");
            } catch (ApiException $e) {
                $this->assertSame([422, ['photo']], [$e->status(), array_keys($e->errors())], $name);
            }
        }
    }
}
