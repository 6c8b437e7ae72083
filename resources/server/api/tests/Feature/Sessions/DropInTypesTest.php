<?php

namespace Tests\Feature\Sessions;

use App\Models\DropIn;
use App\Models\DropInType;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The kinds of single session a gym sells, and their prices. */
class DropInTypesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
    }

    public function test_types_are_created_changed_switched_off_and_deleted(): void
    {
        $shower = $this->send('POST', '/drop-in-types', ['name' => '  With shower ', 'price' => '450.5'])->assertCreated()->json('data');
        $this->assertSame(['name' => 'With shower', 'price' => 450.5, 'is_active' => true], array_diff_key($shower, ['id' => 0]));
        $plain = $this->send('POST', '/drop-in-types', ['name' => 'Basic', 'price' => 300])->assertCreated()->json('data');

        $this->send('PUT', "/drop-in-types/{$shower['id']}", ['name' => 'Shower', 'price' => 500])->assertOk()
            ->assertJsonPath('data.name', 'Shower')->assertJsonPath('data.price', 500);
        // The availability switch alone leaves the name and the price.
        $this->send('PUT', "/drop-in-types/{$shower['id']}", ['is_active' => false])->assertOk()
            ->assertExactJson(['data' => ['id' => $shower['id'], 'name' => 'Shower', 'price' => 500, 'is_active' => false]]);

        $this->assertSame([['Basic', true], ['Shower', false]], array_map(
            static fn (array $t): array => [$t['name'], $t['is_active']],
            $this->send('GET', '/drop-in-types')->assertOk()->json('data')
        ));

        // A sold session keeps the deleted type's name; the type leaves the list.
        $sold = DropIn::factory()->of(DropInType::query()->findOrFail($plain['id']))->create();
        $this->send('DELETE', "/drop-in-types/{$plain['id']}")->assertOk()->assertExactJson(['data' => null]);
        $this->assertSame(['Shower'], array_column($this->send('GET', '/drop-in-types')->json('data'), 'name'));
        $this->assertSoftDeleted('drop_in_types', ['id' => $plain['id']]);
        $this->assertSame(['Basic', 300], [$sold->fresh()->type_name, $sold->fresh()->amount]);
        $this->send('PUT', "/drop-in-types/{$plain['id']}", ['is_active' => true])->assertNotFound();
    }

    /** @return array<string, array{string, array<string, mixed>, string}> */
    public static function refusals(): array
    {
        return [
            'no name' => ['POST', ['price' => 100], 'name'],
            'a blank name' => ['POST', ['name' => "\u{00A0} ", 'price' => 100], 'name'],
            'a name of 101 characters' => ['POST', ['name' => str_repeat('a', 101), 'price' => 100], 'name'],
            'a name another type has, in other letters' => ['POST', ['name' => 'DAY PASS', 'price' => 100], 'name'],
            'no price' => ['POST', ['name' => 'Evening'], 'price'],
            'a negative price' => ['POST', ['name' => 'Evening', 'price' => -1], 'price'],
            'a price that is not a number' => ['POST', ['name' => 'Evening', 'price' => 'free'], 'price'],
            'a change of the name without the price' => ['PUT', ['name' => 'Evening'], 'price'],
            'a change to the name of another type' => ['PUT', ['name' => 'Day pass', 'price' => 100], 'name'],
            'a switch that is not true or false' => ['PUT', ['is_active' => 'maybe'], 'is_active'],
        ];
    }

    /**
     * @dataProvider refusals
     *
     * @param  array<string, mixed>  $body
     */
    public function test_a_bad_type_is_refused_on_its_field_and_nothing_changes(string $method, array $body, string $field): void
    {
        DropInType::factory()->gym($this->gym)->create(['name' => 'Day pass', 'price' => 500]);
        $edited = DropInType::factory()->gym($this->gym)->create(['name' => 'Morning', 'price' => 200]);
        $path = $method === 'POST' ? '/drop-in-types' : "/drop-in-types/{$edited->id}";

        $this->send($method, $path, $body)->assertStatus(422)->assertJsonPath('code', 'validation_failed')
            ->assertJsonStructure(['errors' => [$field]]);

        $this->assertSame(
            [['Day pass', 500, true], ['Morning', 200, true]],
            DropInType::query()->orderBy('name')->get()->map(static fn ($t) => [$t->name, $t->price, $t->is_active])->all()
        );
    }

    public function test_a_name_is_free_again_once_its_type_is_deleted_and_in_another_gym(): void
    {
        DropInType::factory()->gym($this->gym)->create(['name' => 'Day pass'])->delete();
        DropInType::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create(['name' => 'Evening']);

        $this->send('POST', '/drop-in-types', ['name' => 'Day pass', 'price' => 0])->assertCreated()->assertJsonPath('data.price', 0);
        $this->send('POST', '/drop-in-types', ['name' => 'Evening', 'price' => 100])->assertCreated();
        // A type keeps its own name on a change.
        $evening = DropInType::query()->where('gym_id', $this->gym->id)->where('name', 'Evening')->firstOrFail();
        $this->send('PUT', "/drop-in-types/{$evening->id}", ['name' => 'evening', 'price' => 150])->assertOk()->assertJsonPath('data.name', 'evening');
    }
}
