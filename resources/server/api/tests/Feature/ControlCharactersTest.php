<?php

namespace Tests\Feature;

use App\Models\Member;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

class ControlCharactersTest extends TestCase
{
    use OwnsGymWithMember;
    use RefreshDatabase;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember();
    }

    /**
     * @return array<string, array{string, string, array<string, mixed>, string}>
     *   method, path after the gym (":m" the member), body or query, the field refused
     */
    public static function refused(): array
    {
        return [
            'NUL in a birth date' => ['POST', '/members', ['full_name' => 'Amine', 'date_of_birth' => "2000-01-01\0x"], 'date_of_birth'],
            'NUL in an edited birth date' => ['PUT', '/members/:m', ['date_of_birth' => "2000\0-01-01"], 'date_of_birth'],
            'NUL in a start date' => ['POST', '/members/:m/memberships', ['start_date' => "2026-03\0-15", 'duration_days' => 30, 'price' => 0], 'start_date'],
            'escape in an end date' => ['POST', '/members/:m/memberships', ['start_date' => '2026-03-15', 'end_date' => "2026-04-14\ex", 'price' => 0], 'end_date'],
            'NUL in a nested first membership' => ['POST', '/members', ['full_name' => 'Amine', 'membership' => ['start_date' => "2026\0-03-15", 'duration_days' => 30]], 'membership.start_date'],
            'NUL in a query date' => ['GET', '/attendance?date=2026-03-15%00x', [], 'date'],
            'NUL in the replay time no rule reads' => ['POST', '/members', ['full_name' => 'Amine', 'at' => "2026-03-15\0T10:00:00Z"], 'at'],
            'DEL in a name' => ['POST', '/members', ['full_name' => "Ami\x7Fne"], 'full_name'],
            'C1 control in a name' => ['POST', '/members', ['full_name' => "Ami\u{0085}ne"], 'full_name'],
            'line break in a name' => ['POST', '/members', ['full_name' => "Amine\nBelkacem"], 'full_name'],
            'tab in a phone' => ['PUT', '/members/:m', ['phone' => "0555\t123456"], 'phone'],
            'NUL in a multi-line note' => ['POST', '/members', ['full_name' => 'Amine', 'notes' => "first\0line"], 'notes'],
        ];
    }

    /**
     * @dataProvider refused
     * @param  array<string, mixed>  $body
     */
    public function test_control_characters_are_refused_on_their_field(string $method, string $path, array $body, string $field): void
    {
        $before = Member::query()->count();

        $answer = $this->send($method, str_replace(':m', $this->member->id, $path), $body)->assertStatus(422);

        $answer->assertJsonPath('code', 'validation_failed');
        $this->assertSame([$field => ['This field holds a control character, which is not allowed.']], $answer->json('errors'));
        $this->assertSame($before, Member::query()->count());
    }

    public function test_a_multi_line_note_and_text_beyond_ascii_still_pass(): void
    {
        $notes = "Knee injury in 2024.\r\nNo squats\tuntil June.\nأمين — é";

        $id = $this->send('POST', '/members', ['full_name' => 'Amine Bélkacem أمين', 'notes' => $notes])->assertCreated()->json('data.id');

        $this->assertSame($notes, Member::query()->findOrFail($id)->notes);
    }

    public function test_the_message_is_in_the_request_language(): void
    {
        $messages = [];
        foreach (['fr', 'ar', 'en'] as $locale) {
            $messages[$locale] = $this->send('POST', '/members', ['full_name' => "Ami\0ne"], ['Accept-Language' => $locale])
                ->assertStatus(422)->json('errors.full_name.0');
        }

        $this->assertSame("Ce champ contient un caractère de contrôle, ce qui n'est pas permis.", $messages['fr']);
        $this->assertSame('يحتوي هذا الحقل على حرف تحكم غير مسموح به.', $messages['ar']);
        $this->assertSame('This field holds a control character, which is not allowed.', $messages['en']);
    }
}
