<?php

namespace Tests\Feature\Gym;

use App\Jobs\NotifyGymMembers;
use App\Models\Announcement;
use App\Models\Member;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Http\UploadedFile;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Queue;
use Illuminate\Support\Facades\Storage;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The gym's posts: published with a text or a photo, notified, hidden, deleted. */
class PostsTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const PNG = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89";

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        Storage::fake('public');
    }

    private function publish(array $body): TestResponse
    {
        return $this->post("/api/v1/gyms/{$this->gym->id}/announcements", $body, $this->bearer() + ['Accept' => 'application/json']);
    }

    private static function photo(): UploadedFile
    {
        return UploadedFile::fake()->createWithContent('p.png', self::PNG);
    }

    public function test_a_post_needs_a_text_or_a_photo_and_keeps_its_text_as_typed(): void
    {
        $refused = [
            'nothing' => [],
            'blanks only' => ['body' => "  \n\t "],
            'a title without text or photo' => ['title' => 'News', 'body' => ''],
            'Unicode blanks' => ['body' => "\u{00A0}\u{2003}"],
        ];
        foreach ($refused as $name => $body) {
            $answer = $this->publish($body + ['type' => 'info', 'send_notification' => '0']);
            $this->assertSame([422, ['body']], [$answer->status(), array_keys($answer->json('errors') ?? [])], $name);
        }
        $this->assertSame('Write something or add a photo.', $this->publish(['body' => ' '])->json('errors.body.0'));
        $out = [
            'a text too long' => ['body', ['body' => str_repeat('a', 5001)]],
            'a title too long' => ['title', ['title' => str_repeat('t', 256), 'body' => 'Hi']],
            'an unknown type' => ['type', ['body' => 'Hi', 'type' => 'urgent']],
            'a photo that is not one' => ['image', ['image' => UploadedFile::fake()->createWithContent('p.png', 'GIF89a')]],
        ];
        foreach ($out as $name => [$field, $body]) {
            $answer = $this->publish($body);
            $this->assertSame([422, [$field]], [$answer->status(), array_keys($answer->json('errors') ?? [])], $name);
        }
        $this->assertSame(0, Announcement::query()->count());

        $photoOnly = $this->publish(['image' => self::photo(), 'type' => 'promotion'])->assertCreated()->json('data');
        $this->assertSame([null, null, 'promotion'], [$photoOnly['title'], $photoOnly['body'], $photoOnly['type']]);
        $this->assertMatchesRegularExpression('#/storage/announcements/[A-Za-z0-9]{40}\.png$#', $photoOnly['image']);

        $text = "<b>Closed</b> on Friday & <script>alert(1)</script>\nSee you Saturday";
        $post = $this->publish(['title' => 'Notice', 'body' => $text])->assertCreated()->json('data');
        $this->assertSame([$text, 'info', true, false, false, 0], [$post['body'], $post['type'], $post['is_active'], $post['is_expired'], $post['notified'], $post['likes_count']]);

        // A form's CR LF line ends arrive as plain line breaks, and count once against the limit.
        $lines = str_repeat("a\r\n", 2000) . 'end';
        $post = $this->publish(['body' => $lines])->assertCreated()->json('data');
        $this->assertSame(str_repeat("a\n", 2000) . 'end', $post['body']);
    }

    public function test_posts_are_listed_newest_first_hidden_and_deleted_with_their_photo(): void
    {
        Carbon::setTestNow('2026-03-10 09:00:00');
        $old = $this->publish(['body' => 'First', 'image' => self::photo()])->json('data');
        Carbon::setTestNow('2026-03-12 09:00:00');
        $new = $this->publish(['body' => 'Second'])->json('data');
        $expired = Announcement::factory()->gym($this->gym)->create(['body' => 'Old offer', 'expires_at' => '2026-03-11 00:00:00', 'created_at' => '2026-03-01 00:00:00']);

        $list = $this->send('GET', '/announcements')->assertOk()->json('data');
        $this->assertSame([$new['id'], $old['id'], $expired->id], array_column($list, 'id'));
        $this->assertSame([false, false, true], array_column($list, 'is_expired'));
        $this->assertSame('2026-03-12T09:00:00Z', $list[0]['created_at']);

        $this->assertFalse($this->send('PUT', "/announcements/{$old['id']}", ['is_active' => false])->assertOk()->json('data.is_active'));
        $this->assertSame(422, $this->send('PUT', "/announcements/{$old['id']}", ['is_active' => 'maybe'])->status());
        $this->assertTrue($this->send('PUT', "/announcements/{$old['id']}", ['is_active' => true])->json('data.is_active'));

        $this->assertCount(1, Storage::disk('public')->allFiles());
        $this->send('DELETE', "/announcements/{$old['id']}")->assertOk();
        $this->assertSame([], Storage::disk('public')->allFiles());
        $this->assertSame([$new['id'], $expired->id], array_column($this->send('GET', '/announcements')->json('data'), 'id'));

        // Another gym's post is not found.
        $theirs = Announcement::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Theirs'))->create();
        $this->assertSame(404, $this->send('PUT', "/announcements/{$theirs->id}", ['is_active' => false])->status());
        $this->assertSame(404, $this->send('DELETE', "/announcements/{$theirs->id}")->status());
        $this->assertTrue($theirs->refresh()->is_active);
    }

    public function test_notifying_queues_the_job_for_the_post_only_when_asked(): void
    {
        Queue::fake();
        $quiet = $this->publish(['body' => 'Quiet', 'send_notification' => '0'])->assertCreated()->json('data');
        Queue::assertNothingPushed();

        $post = $this->publish(['body' => 'Loud', 'send_notification' => '1'])->assertCreated()->json('data');
        Queue::assertPushed(NotifyGymMembers::class, 1);
        Queue::assertPushed(NotifyGymMembers::class, static fn (NotifyGymMembers $job): bool => $job->announcementId === $post['id']);
        $this->assertNotSame($quiet['id'], $post['id']);
    }

    public function test_the_queued_notification_runs_through_the_database_queue(): void
    {
        config(['queue.default' => 'database']);
        // Members with the app, one in the bin, and one without the app.
        Member::factory()->gym($this->gym)->create(['user_id' => Accounts::user()->id]);
        Member::factory()->gym($this->gym)->create(['user_id' => Accounts::user()->id]);
        Member::factory()->gym($this->gym)->binned()->create(['user_id' => Accounts::user()->id]);
        Member::factory()->gym($this->gym)->create();

        $post = $this->publish(['title' => 'Ramadan hours', 'body' => 'Open 21:00 to 02:00.', 'send_notification' => '1'])->assertCreated()->json('data');
        $this->assertFalse($post['notified']);
        $this->assertSame(1, DB::table('jobs')->count());
        $this->assertSame(0, DB::table('gym_notifications')->count());

        $this->artisan('queue:work', ['--once' => true])->assertExitCode(0);

        $this->assertSame(0, DB::table('jobs')->count());
        $rows = DB::table('gym_notifications')->get();
        $this->assertCount(1, $rows);
        $this->assertSame(
            [$this->gym->id, $post['id'], 'Ramadan hours', 'Open 21:00 to 02:00.', 2],
            [(int) $rows[0]->gym_id, (int) $rows[0]->announcement_id, $rows[0]->title, $rows[0]->body, (int) $rows[0]->recipients]
        );
        $this->assertNotNull(Announcement::query()->findOrFail($post['id'])->notified_at);
        $this->assertTrue($this->send('GET', '/announcements')->json('data.0.notified'));

        // A second run of the job notifies nobody again.
        (new NotifyGymMembers($post['id']))->handle();
        $this->assertSame(1, DB::table('gym_notifications')->count());
    }

    public function test_only_those_who_manage_the_gym_reach_the_posts(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $expected = ['owner' => 200, 'manager' => 200, 'receptionist' => 403, 'trainer' => 403, 'another gym\'s owner' => 404];
        foreach ($expected as $role => $status) {
            $this->assertSame($status, $this->getJson("/api/v1/gyms/{$this->gym->id}/announcements", Accounts::bearer($tokens[$role]))->status(), $role);
        }
    }
}
