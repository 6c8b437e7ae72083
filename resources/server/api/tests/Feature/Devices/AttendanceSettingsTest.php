<?php

namespace Tests\Feature\Devices;

use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The check-in settings page's endpoint: self check-in, the ways in at the desk, and the desks following a change. */
class AttendanceSettingsTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        Carbon::setTestNow('2026-03-12 10:00:00');
    }

    public function test_a_put_changes_only_the_fields_it_names_and_answers_all_of_them(): void
    {
        $this->send('PUT', '/settings/attendance', ['allow_card' => false, 'self_checkin_mode' => 'button'])->assertOk()
            ->assertJsonPath('data.allow_card', false)
            ->assertJsonPath('data.self_checkin_mode', 'button')
            ->assertJsonPath('data.allow_member_qr', true)
            ->assertJsonPath('data.geofence_radius_m', 150);

        $this->send('PUT', '/settings/attendance', ['geofence_radius_m' => 300])->assertOk()
            ->assertJsonPath('data.geofence_radius_m', 300)
            ->assertJsonPath('data.allow_card', false)
            ->assertJsonPath('data.self_checkin_mode', 'button');
    }

    public function test_the_location_mode_needs_the_gyms_coordinates(): void
    {
        $this->gym->forceFill(['latitude' => 36.7538, 'longitude' => null])->save();
        $this->send('PUT', '/settings/attendance', ['self_checkin_mode' => 'geofence'])->assertStatus(422)
            ->assertJsonPath('code', 'validation_failed')
            ->assertJsonPath('errors.self_checkin_mode.0', "Set the gym's location in its profile before choosing check-in by location.");
        $this->assertSame('disabled', $this->gym->fresh()->self_checkin_mode);

        $this->gym->forceFill(['longitude' => 3.0588])->save();
        $this->send('GET', '/settings/attendance')->assertJsonPath('data.has_location', true);
        $this->send('PUT', '/settings/attendance', ['self_checkin_mode' => 'geofence'])->assertOk()->assertJsonPath('data.self_checkin_mode', 'geofence');
    }

    public function test_the_radius_and_the_mode_are_checked(): void
    {
        foreach (
            [['geofence_radius_m', 19], ['geofence_radius_m', 2001], ['geofence_radius_m', 'far'], ['geofence_radius_m', 150.5],
            ['self_checkin_mode', 'anywhere'], ['allow_member_qr', 'perhaps']] as [$field, $bad]
        ) {
            $this->send('PUT', '/settings/attendance', [$field => $bad])->assertStatus(422)->assertJsonValidationErrors($field);
        }
        $this->send('PUT', '/settings/attendance', ['geofence_radius_m' => 20])->assertOk()->assertJsonPath('data.geofence_radius_m', 20);
        $this->send('PUT', '/settings/attendance', ['geofence_radius_m' => 2000])->assertOk()->assertJsonPath('data.geofence_radius_m', 2000);
    }

    public function test_a_desk_refreshing_its_checkin_list_sees_the_new_ways_in(): void
    {
        $roster = function (?string $since = null): array {
            $query = $since !== null ? '?since=' . urlencode($since) : '';
            $response = $this->send('GET', "/attendance/offline-roster$query")->assertOk();

            return json_decode($response->streamedContent(), true, 512, JSON_THROW_ON_ERROR)['data'];
        };
        $since = $roster()['generated_at'];

        Carbon::setTestNow('2026-03-12 10:05:00');
        $this->send('PUT', '/settings/attendance', ['allow_card' => false, 'allow_checkin_code' => false])->assertOk();

        $gym = $roster($since)['gym'];
        $this->assertSame([false, false, true], [$gym['allow_card'], $gym['allow_checkin_code'], $gym['allow_member_qr']]);
    }
}
