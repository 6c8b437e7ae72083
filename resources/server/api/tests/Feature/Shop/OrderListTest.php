<?php

namespace Tests\Feature\Shop;

use App\Models\Product;
use App\Models\ShopOrder;
use Database\Factories\ShopOrderFactory;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/**
 * The orders list: one status at a time, newest first by that status's
 * instant, filtered by the gym's calendar day and by number, paged, in a
 * fixed number of queries.
 */
class OrderListTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    private Product $whey;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember(['full_name' => 'Amine Haddad']);
        $this->whey = Product::factory()->gym($this->gym)->create();
    }

    private function sale(string $completedAt, array $attributes = []): ShopOrder
    {
        return ShopOrderFactory::new()->gym($this->gym)->completed([[$this->whey, 1]])
            ->create($attributes + ['created_at' => $completedAt, 'completed_at' => $completedAt]);
    }

    /** @return list<int> the numbers listed for $query */
    private function numbers(string $query): array
    {
        return array_column($this->send('GET', '/shop/orders?' . $query)->assertOk()->json('data'), 'number');
    }

    public function test_each_status_lists_newest_first_by_its_own_instant(): void
    {
        $early = $this->sale('2026-03-15 08:00:00');
        $late = $this->sale('2026-03-15 10:00:00');
        // Placed long ago, completed last: a sale of now.
        $handedOver = $this->sale('2026-03-15 10:30:00', ['source' => 'app', 'created_at' => '2026-03-01 09:00:00']);
        $waitingLong = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 2]])->create(['created_at' => '2026-03-14 09:00:00', 'gym_member_id' => $this->member->id]);
        $waitingNew = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1]])->create(['created_at' => '2026-03-15 09:00:00']);
        $canceledFirst = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1]])
            ->create(['status' => 'canceled', 'created_at' => '2026-03-15 07:00:00', 'canceled_at' => '2026-03-15 07:30:00']);
        $canceledLast = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1]])
            ->create(['status' => 'canceled', 'created_at' => '2026-03-10 07:00:00', 'canceled_at' => '2026-03-15 08:30:00', 'cancel_reason' => 'Never came']);
        // Another gym's sale.
        $elsewhere = Accounts::gym(Accounts::user(), 'owner', 'Other gym');
        ShopOrderFactory::new()->gym($elsewhere)->completed([[Product::factory()->gym($elsewhere)->create(), 1]])->create();

        $this->assertSame([$handedOver->number, $late->number, $early->number], $this->numbers('status=completed'));
        $this->assertSame([$handedOver->number, $late->number, $early->number], $this->numbers(''));
        $this->assertSame([$canceledLast->number, $canceledFirst->number], $this->numbers('status=canceled'));

        $pending = $this->send('GET', '/shop/orders?status=pending')->assertOk();
        $this->assertSame([$waitingNew->number, $waitingLong->number], array_column($pending->json('data'), 'number'));
        $this->assertSame(['current_page' => 1, 'last_page' => 1, 'per_page' => 20, 'total' => 2, 'from' => 1, 'to' => 2], $pending->json('meta'));
        $order = $pending->json('data.1');
        $this->assertSame(
            ['app', 'pending', ['id' => $this->member->id, 'full_name' => 'Amine Haddad'], 6000, null, '2026-03-14T09:00:00Z'],
            [$order['source'], $order['status'], $order['member'], $order['total'], $order['completed_at'], $order['created_at']]
        );
        $this->assertSame([['Whey 1 kg', 2, 3000, 6000, 0]], array_map(static fn ($i) => [$i['name'], $i['quantity'], $i['unit_price'], $i['total'], $i['refunded_quantity']], $order['items']));

        $this->send('GET', '/shop/orders?status=open')->assertStatus(422)->assertJsonValidationErrors('status');
    }

    public function test_the_date_is_a_day_of_the_gym_and_the_number_one_order(): void
    {
        // The gym is in Algiers (UTC+1): its 15 March runs from 14 March 23:00 to 15 March 23:00 UTC.
        $lastOfDay = $this->sale('2026-03-15 22:59:59');
        $nextDay = $this->sale('2026-03-15 23:00:00');
        $firstOfDay = $this->sale('2026-03-14 23:00:00');
        $dayBefore = $this->sale('2026-03-14 22:59:59');
        // Canceled on the 15th, placed on the 10th: the day of its canceling counts.
        $canceled = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1]])
            ->create(['status' => 'canceled', 'created_at' => '2026-03-10 07:00:00', 'canceled_at' => '2026-03-15 08:30:00']);

        $this->assertSame([$lastOfDay->number, $firstOfDay->number], $this->numbers('status=completed&date=2026-03-15'));
        $this->assertSame([$nextDay->number], $this->numbers('status=completed&date=2026-03-16'));
        $this->assertSame([$dayBefore->number], $this->numbers('status=completed&date=2026-03-14'));
        $this->assertSame([$canceled->number], $this->numbers('status=canceled&date=2026-03-15'));
        $this->assertSame([], $this->numbers('status=canceled&date=2026-03-10'));

        $this->assertSame([$nextDay->number], $this->numbers("status=completed&number={$nextDay->number}"));
        $this->assertSame([], $this->numbers("status=completed&number={$nextDay->number}&date=2026-03-15"));
        $this->assertSame([], $this->numbers("status=pending&number={$nextDay->number}"));

        foreach (['date=2026-02-30', 'date=15/03/2026', 'number=abc', 'number=0'] as $query) {
            $this->send('GET', '/shop/orders?' . $query)->assertStatus(422);
        }
    }

    public function test_pages_are_read_in_the_same_few_queries_whatever_their_length(): void
    {
        $count = function (string $query): int {
            DB::flushQueryLog();
            DB::enableQueryLog();
            $this->send('GET', '/shop/orders?' . $query)->assertOk();
            DB::disableQueryLog();

            return count(DB::getQueryLog());
        };
        $members = [$this->member->id, null];
        for ($n = 0; $n < 25; $n++) {
            $this->sale(sprintf('2026-03-%02d 10:00:00', 1 + $n % 14), ['gym_member_id' => $members[$n % 2], 'recorded_by' => $this->gym->staff()->value('user_id')]);
        }

        // The first request of the token also notes when it was used.
        $count('per_page=1');
        $few = $count('per_page=2');
        $this->assertSame($few, $count('per_page=25'));

        $page = $this->send('GET', '/shop/orders?page=3&per_page=10')->assertOk();
        $this->assertSame([3, 3, 10, 25], [$page->json('meta.current_page'), $page->json('meta.last_page'), $page->json('meta.per_page'), $page->json('meta.total')]);
        $this->assertCount(5, $page->json('data'));
        // Past the last page: the last page.
        $this->assertSame(3, $this->send('GET', '/shop/orders?page=9&per_page=10')->assertOk()->json('meta.current_page'));
        $this->assertSame(100, $this->send('GET', '/shop/orders?per_page=500')->assertOk()->json('meta.per_page'));
    }
}
