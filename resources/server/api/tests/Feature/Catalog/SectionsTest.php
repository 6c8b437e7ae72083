<?php

namespace Tests\Feature\Catalog;

use App\Models\Gym;
use App\Models\Section;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class SectionsTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    public function test_a_section_is_created_changed_listed_and_deleted(): void
    {
        $id = $this->send('POST', '/sections', ['name' => '  Pool  ', 'counts_at_door' => true, 'sport' => 'swimming'])
            ->assertCreated()
            ->assertJsonPath('data.name', 'Pool')
            ->assertJsonPath('data.counts_at_door', true)
            ->assertJsonPath('data.devices_count', 0)
            ->json('data.id');

        $this->send('PUT', "/sections/$id", ['name' => 'Big pool', 'counts_at_door' => false])
            ->assertOk()->assertJsonPath('data.counts_at_door', false)->assertJsonPath('data.sport', 'swimming');
        $this->send('GET', '/sections')->assertOk()->assertJsonPath('data', [
            ['id' => $id, 'name' => 'Big pool', 'counts_at_door' => false, 'devices_count' => 0, 'sport' => 'swimming'],
        ]);

        $this->send('DELETE', "/sections/$id")->assertOk();
        $this->send('GET', '/sections')->assertJsonCount(0, 'data');
    }

    public function test_a_blank_name_or_an_unknown_sport_is_refused(): void
    {
        $this->send('POST', '/sections', ['name' => '   '])->assertStatus(422)->assertJsonValidationErrors(['name']);
        $this->send('POST', '/sections', ['name' => 'Ring', 'sport' => 'chess'])->assertStatus(422)->assertJsonValidationErrors(['sport']);

        $this->assertSame(0, Section::query()->count());
    }

    public function test_a_section_of_another_gym_is_not_found(): void
    {
        $theirs = Section::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other Gym'))->create(['name' => 'Theirs']);

        $this->send('PUT', "/sections/{$theirs->id}", ['name' => 'Mine'])->assertNotFound();
        $this->send('DELETE', "/sections/{$theirs->id}")->assertNotFound();
        $this->send('GET', '/sections')->assertJsonCount(0, 'data');

        $this->assertSame('Theirs', $theirs->fresh()->name);
    }
}
