<?php

namespace App\Services\Desk;

use App\Models\Gym;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The members' face templates for recognising them at the door on the desk
 * (GET /gyms/{g}/attendance/faces): {full, generated_at, enabled, model,
 * faces [{gym_member_id, full_name, member_number, embeddings}], removed}.
 *
 * - `enabled`: the gym's face check-in setting. While it is off the answer
 *   carries no face at all (the desks drop theirs) and is a full one.
 * - `faces`: the templates of the gym's members outside the bin (blocked
 *   ones too: the desk refuses them with the reason), by member number,
 *   made with MODEL. A delta (`since`, `full` false) carries the templates
 *   saved since and those whose member changed since (a new name or
 *   number, a member back from the bin); `removed` lists the members whose
 *   face was removed, who went to the bin or were deleted for good since.
 *   A desk deletes the `removed` ids first, then puts the `faces`: a face
 *   removed and saved again since is both, and is kept.
 * - As for the other exports (ChangeWindow), `generated_at` is taken before
 *   reading and a `since` whose removals are no longer all remembered gets
 *   a full answer.
 */
final class FaceTemplates
{
    /** The embedding model the templates are made with; a desk ignores faces of another. */
    public const MODEL = 'mobilefacenet-192-v1';

    public function __construct(private Removals $removals)
    {
    }

    /** @return array{full: bool, generated_at: string, enabled: bool, model: string, faces: list<array<string, mixed>>, removed: list<string>} */
    public function export(Gym $gym, ?Carbon $since): array
    {
        $now = ChangeWindow::now();
        $enabled = (bool) $gym->fresh()->allow_face_checkin;
        $from = $enabled && $since !== null && ChangeWindow::deltaPossible($since, $now) ? ChangeWindow::changedFrom($since) : null;

        // Read before the faces, so that a face removed while they are read
        // is listed by the next delta rather than lost between the two.
        $removed = [];
        if ($from !== null) {
            $removed = array_values(array_unique(array_merge(
                $this->removals->members($gym, $from),
                $this->removals->since($gym, Removals::FACES, $from),
            )));
            sort($removed);
        }

        return [
            'full' => $from === null,
            'generated_at' => ChangeWindow::iso($now),
            'enabled' => $enabled,
            'model' => self::MODEL,
            'faces' => $enabled ? $this->faces($gym, $from) : [],
            'removed' => $removed,
        ];
    }

    /**
     * The templates of the gym's listed members, all of them or those
     * changed at or after the stored time.
     *
     * @return list<array{gym_member_id: string, full_name: string, member_number: int, embeddings: list<string>}>
     */
    private function faces(Gym $gym, ?string $from): array
    {
        $query = DB::table('member_faces')->where('member_faces.gym_id', $gym->id)
            ->join('gym_members', 'gym_members.id', '=', 'member_faces.gym_member_id')
            ->where('gym_members.gym_id', $gym->id)->whereNull('gym_members.deleted_at')
            ->where('member_faces.model', self::MODEL)
            ->orderBy('gym_members.member_number')
            ->select(['member_faces.gym_member_id', 'gym_members.full_name', 'gym_members.member_number', 'member_faces.embeddings']);
        if ($from !== null) {
            $query->where(static fn ($q) => $q->where('member_faces.updated_at', '>=', $from)->orWhere('gym_members.updated_at', '>=', $from));
        }

        $faces = [];
        foreach ($query->cursor() as $row) {
            $embeddings = json_decode((string) $row->embeddings, true);
            $faces[] = [
                'gym_member_id' => $row->gym_member_id,
                'full_name' => $row->full_name,
                'member_number' => (int) $row->member_number,
                'embeddings' => is_array($embeddings) ? array_values(array_filter($embeddings, 'is_string')) : [],
            ];
        }

        return $faces;
    }
}
