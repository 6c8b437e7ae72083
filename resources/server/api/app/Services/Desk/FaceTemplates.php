<?php

namespace App\Services\Desk;

use App\Models\Gym;
use Illuminate\Support\Carbon;

/**
 * The members' face templates for recognising them at the door on the desk
 * (GET /gyms/{g}/attendance/faces): {full, generated_at, enabled, model,
 * faces [{gym_member_id, full_name, member_number, embeddings}], removed}.
 *
 * Members cannot enrol a face on this server yet (enrolment arrives with
 * the face check-in itself), so the answer is always a full one without
 * faces; it keeps its final shape so that the desks store it as they will
 * store real templates: face check-in is on, with nothing to match yet.
 */
final class FaceTemplates
{
    /** The embedding model the templates are made with; a desk ignores faces of another. */
    public const MODEL = 'mobilefacenet-128-v1';

    /** @return array{full: bool, generated_at: string, enabled: bool, model: string, faces: list<array<string, mixed>>, removed: list<string>} */
    public function export(Gym $gym, ?Carbon $since): array
    {
        return [
            'full' => true,
            'generated_at' => ChangeWindow::iso(ChangeWindow::now()),
            'enabled' => true,
            'model' => self::MODEL,
            'faces' => [],
            'removed' => [],
        ];
    }
}
