<?php

namespace Tests\Feature\Sessions;

use App\Models\DropIn;
use App\Models\DropInType;
use App\Models\EditorDevice;
use App\Models\Payment;
use App\Services\Desk\DeskRows;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Selling a single session: the visitor's photo, and the amount of a sale the desk made offline. */
class DropInSaleTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const PNG = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89";

    private const REPLAY = ['X-Desk-Replay' => '1', 'X-Desk-Device' => 'front-desk'];

    private DropInType $type;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        Storage::fake('public');
        Carbon::setTestNow('2026-03-15 11:00:00');
        $this->type = DropInType::factory()->gym($this->gym)->create(['name' => 'Day pass', 'price' => 450]);
        EditorDevice::query()->create(['gym_id' => $this->gym->id, 'device_id' => 'front-desk', 'device_name' => 'Front desk PC',
            'claimed_at' => Carbon::parse('2026-03-01 08:00:00'), 'seen_at' => Carbon::now()]);
    }

    /** @param array<string, string> $headers */
    private function sell(array $body, array $headers = []): TestResponse
    {
        return $this->send('POST', '/drop-ins', $body + ['gym_drop_in_type_id' => $this->type->id], $headers);
    }

    /** What was written: sessions, payments, stored files. */
    private function written(): array
    {
        return [DropIn::query()->count(), Payment::query()->count(), Storage::disk('public')->allFiles()];
    }

    public function test_the_photo_is_stored_and_answered_as_its_address(): void
    {
        $sold = $this->sell(['name' => 'Ali', 'photo' => 'data:image/jpeg;base64,' . base64_encode(self::PNG)])->assertOk()->json('data');

        // Named by the server with the extension of what the bytes are, whatever the URL declared.
        $stored = DropIn::query()->findOrFail($sold['id'])->photo;
        $this->assertMatchesRegularExpression('#^drop-ins/[A-Za-z0-9]{40}\.png$#D', $stored);
        Storage::disk('public')->assertExists($stored);
        $this->assertSame(asset('storage/' . $stored), $sold['photo']);
        $this->assertSame(asset('storage/' . $stored), $this->send('GET', '/drop-ins')->json('data.sessions.0.photo'));
        $this->assertDatabaseHas('payments', ['gym_drop_in_id' => $sold['id'], 'amount' => '450.00']);
    }

    /** @return array<string, array{string}> */
    public static function badPhotos(): array
    {
        return [
            'a script said to be a JPEG' => ['data:image/jpeg;base64,' . base64_encode('<?php echo 1;')],
            'not a data URL' => ['https://example.test/face.jpg'],
            'not base64' => ['data:image/png;base64,%%%'],
            'more than 2 MB' => ['data:image/png;base64,' . base64_encode(self::PNG . str_repeat("\0", 2 * 1024 * 1024))],
        ];
    }

    /** @dataProvider badPhotos */
    public function test_a_bad_photo_is_refused_and_nothing_is_sold(string $photo): void
    {
        $this->sell(['photo' => $photo, 'phone' => '123'])->assertStatus(422)
            ->assertJsonStructure(['errors' => ['photo', 'phone']]);

        $this->assertSame([0, 0, []], $this->written());
    }

    public function test_a_sale_sent_again_with_its_key_stores_one_photo(): void
    {
        $body = ['photo' => 'data:image/png;base64,' . base64_encode(self::PNG)];

        $first = $this->sell($body, ['Idempotency-Key' => 'sale-1'])->assertOk();
        $this->sell($body, ['Idempotency-Key' => 'sale-1'])->assertOk()->assertHeader('Idempotent-Replayed', 'true')->assertExactJson($first->json());

        $this->assertSame(1, DropIn::query()->count());
        $this->assertCount(1, Storage::disk('public')->allFiles());
    }

    /** @return array<string, array{array<string, string>, mixed, int|float, int|float|null}> */
    public static function amounts(): array
    {
        return [
            'a replay at the price the desk had' => [self::REPLAY, 400, 400, 450],
            'a replay at the current price' => [self::REPLAY, '450.00', 450, null],
            'a replay of a session the desk gave free' => [self::REPLAY, 0, 0, 450],
            'a replay rounded to the cent' => [self::REPLAY, 399.995, 400, 450],
            'a replay without an amount' => [self::REPLAY, null, 450, null],
            'a live sale takes the price, whatever it is sent' => [[], 1, 450, null],
            'a live sale ignores even a wrong amount' => [[], -5, 450, null],
        ];
    }

    /**
     * @dataProvider amounts
     *
     * @param  array<string, string>  $headers
     */
    public function test_a_replayed_sale_costs_what_the_desk_charged_and_keeps_the_price_beside_it(array $headers, mixed $sent, int|float $charged, int|float|null $listed): void
    {
        $sold = $this->sell(['amount' => $sent, 'at' => '2026-03-15T09:30:00Z'], $headers)->assertOk()->json('data');

        $this->assertSame($charged, $sold['amount']);
        $paid = Payment::query()->where('gym_drop_in_id', $sold['id'])->pluck('amount')->all();
        $this->assertSame($charged > 0 ? [$charged] : [], $paid);
        $day = $this->send('GET', '/drop-ins')->json('data');
        $this->assertSame([$charged, $listed], [$day['sessions'][0]['amount'], $day['sessions'][0]['listed_price']]);
        $this->assertSame($charged, $day['summary']['total']);
    }

    /** @return array<string, array{mixed}> */
    public static function badAmounts(): array
    {
        return [
            'negative' => [-1],
            'a word' => ['four hundred'],
            'a list' => [[400]],
            'beyond what the books hold' => [1e12],
        ];
    }

    /** @dataProvider badAmounts */
    public function test_a_replay_with_a_bad_amount_is_refused_and_nothing_is_sold(mixed $amount): void
    {
        $this->sell(['amount' => $amount], self::REPLAY)->assertStatus(422)
            ->assertJsonPath('errors.amount.0', 'The amount must be a number, 0 or more.');

        $this->assertSame([0, 0, []], $this->written());
    }

    public function test_the_desk_copy_carries_the_session_as_before(): void
    {
        $sold = $this->sell(['amount' => 400], self::REPLAY)->assertOk()->json('data');

        $copy = json_decode($this->getJson("/api/v1/gyms/{$this->gym->id}/desk/data", $this->bearer())->assertOk()->streamedContent(), true)['data'];
        $row = collect($copy['drop_ins'])->firstWhere('id', $sold['id']);

        $this->assertSame((new DeskRows($this->gym))->dropIn(DB::table('drop_ins')->find($sold['id'])), $row);
        $this->assertSame([400, 'Day pass', null], [$row['amount'], $row['type_name'], $row['photo']]);
        $this->assertArrayNotHasKey('listed_price', $row);
        $this->assertSame($row, $sold);
    }
}
