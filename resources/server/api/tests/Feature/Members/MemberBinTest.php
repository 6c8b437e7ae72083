<?php

namespace Tests\Feature\Members;

use App\Models\Checkin;
use App\Models\Debt;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\Storage;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class MemberBinTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-15 11:00:00');
        Storage::fake('public');
    }

    /** A member with a paid membership, a debt, a visit and a photo. */
    private function member(Gym $gym, array $attributes = []): Member
    {
        $member = Member::factory()->gym($gym)->create($attributes + ['photo' => 'members/' . bin2hex(random_bytes(4)) . '.jpg']);
        Storage::disk('public')->put($member->photo, 'JPEG');
        $membership = Membership::factory()->member($member)->create();
        Payment::factory()->forMembership($membership)->create(['amount' => 3000]);
        Debt::factory()->member($member)->create(['membership_id' => $membership->id]);
        Checkin::factory()->member($member)->create(['membership_id' => $membership->id]);

        return $member;
    }

    public function test_a_deleted_member_goes_to_the_bin_for_the_gyms_days_and_loses_card_and_fingerprint(): void
    {
        $this->gym->forceFill(['bin_days' => 3])->save();
        $member = $this->member($this->gym, ['badge_number' => '123', 'device_pin' => '9', 'checkin_code' => '1111']);

        $this->send('DELETE', "/members/{$member->id}")->assertOk()->assertExactJson(['data' => null]);

        $this->send('GET', '/members')->assertJsonPath('meta.total', 0);
        $this->send('DELETE', "/members/{$member->id}")->assertNotFound();
        $this->send('GET', '/member-bin')->assertOk()->assertExactJson(['data' => ['days' => 3, 'members' => [[
            'id' => $member->id, 'full_name' => $member->full_name, 'member_number' => $member->member_number,
            'photo' => asset('storage/' . $member->photo), 'phone' => $member->phone,
            'deleted_at' => '2026-03-15T11:00:00Z', 'purge_at' => '2026-03-18T11:00:00Z',
        ]]]]);
        // Another member can take the card and the fingerprint ID at once; the check-in code stays the binned member's.
        $this->send('POST', '/members', ['full_name' => 'New', 'badge_number' => '123', 'device_pin' => '9'])->assertCreated();
        $this->send('POST', '/members', ['full_name' => 'Newer', 'checkin_code' => '1111'])->assertStatus(422);

        $this->send('POST', '/member-bin/restore', ['ids' => [$member->id]])->assertOk()->assertJsonPath('data.restored', [$member->id]);
        $restored = $member->fresh();
        $this->assertNull($restored->deleted_at);
        $this->assertNull($restored->badge_number);
        $this->assertSame('1111', $restored->checkin_code);
        $this->assertSame(1, Membership::query()->where('gym_member_id', $member->id)->count());
    }

    public function test_restore_and_delete_touch_only_members_in_this_gyms_bin(): void
    {
        $binned = $this->member($this->gym, ['deleted_at' => Carbon::now(), 'purge_at' => Carbon::now()->addWeek()]);
        $listed = $this->member($this->gym);
        $neighbour = $this->member(Accounts::gym(Accounts::user(), 'owner', 'Other'), ['deleted_at' => Carbon::now(), 'purge_at' => Carbon::now()->addWeek()]);
        $ids = [$binned->id, $listed->id, $neighbour->id, 'not-an-id'];

        $this->send('POST', '/member-bin/delete', ['ids' => $ids])->assertOk()->assertJsonPath('data.deleted', 1);
        $this->send('POST', '/member-bin/restore', ['ids' => $ids])->assertOk()->assertJsonPath('data.restored', []);

        $this->assertNull(Member::query()->find($binned->id));
        $this->assertNotNull($listed->fresh());
        $this->assertNotNull($neighbour->fresh()->deleted_at);
        $this->send('POST', '/member-bin/restore', [])->assertStatus(422)->assertJsonValidationErrors('ids');
    }

    public function test_deleting_for_good_keeps_the_payments_in_the_revenue(): void
    {
        $member = $this->member($this->gym, ['deleted_at' => Carbon::now(), 'purge_at' => Carbon::now()->addWeek()]);
        $kept = $this->member($this->gym, ['deleted_at' => Carbon::now(), 'purge_at' => Carbon::now()->addWeek()]);
        $photo = $member->photo;

        $this->send('POST', '/member-bin/delete', ['ids' => [$member->id]])->assertOk()->assertJsonPath('data.deleted', 1);

        foreach ([Membership::class, Debt::class, Checkin::class] as $model) {
            $this->assertSame(0, $model::query()->where('gym_member_id', $member->id)->count(), $model);
            $this->assertSame(1, $model::query()->where('gym_member_id', $kept->id)->count(), $model);
        }
        $payment = Payment::query()->where('amount', 3000)->whereNull('gym_member_id')->sole();
        $this->assertNull($payment->membership_id);
        $this->assertSame(2, Payment::query()->count());
        Storage::disk('public')->assertMissing($photo);
        Storage::disk('public')->assertExists($kept->photo);

        $this->send('DELETE', '/member-bin')->assertOk()->assertJsonPath('data.deleted', 1);
        $this->assertSame(2, Payment::query()->count());
    }

    public function test_the_hourly_purge_deletes_the_members_whose_time_is_up_in_every_gym(): void
    {
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other');
        $this->gym->forceFill(['bin_days' => 7])->save();
        $early = $this->member($this->gym);
        $this->send('DELETE', "/members/{$early->id}")->assertOk();
        Carbon::setTestNow('2026-03-17 11:00:00');
        $late = $this->member($this->gym);
        $this->send('DELETE', "/members/{$late->id}")->assertOk();
        $neighbour = $this->member($other, ['deleted_at' => Carbon::now(), 'purge_at' => Carbon::parse('2026-03-22 11:00:00')]);

        Carbon::setTestNow('2026-03-22 10:59:59');
        $this->artisan('members:purge-bin')->assertExitCode(0);
        $this->assertNotNull($early->fresh());

        Carbon::setTestNow('2026-03-22 11:00:00');
        $this->artisan('members:purge-bin')->expectsOutput('Deleted for good: 2')->assertExitCode(0);
        $this->assertNull($early->fresh());
        $this->assertNull($neighbour->fresh());
        $this->assertNotNull($late->fresh());
        $this->assertSame(3, Payment::query()->count());
    }

    public function test_the_purge_is_scheduled_every_hour(): void
    {
        $events = collect(app(\Illuminate\Console\Scheduling\Schedule::class)->events())
            ->filter(static fn ($event) => str_contains((string) $event->command, 'members:purge-bin'));

        $this->assertCount(1, $events);
        $this->assertSame('0 * * * *', $events->first()->expression);
    }
}
