<?php

namespace App\Http\Controllers\Gym;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Gym\EquipmentRequest;
use App\Models\GymEquipment;
use App\Services\Gym\Equipment;
use App\Services\Support\Images;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's equipment:
 * - GET equipment: the items by category and name;
 * - POST equipment: multipart name, category, quantity and `image` file,
 *   {data: item} (201);
 * - PUT equipment/{e}: status (and name, category, quantity when given) as
 *   JSON, or multipart POST with _method=PUT and a new `image`, {data: item};
 * - DELETE equipment/{e}: the item and its photo, {data: null}.
 */
class EquipmentController
{
    public function __construct(private Equipment $equipment)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->equipment->list(GymAccess::gym($request))
            ->map(static fn (GymEquipment $item): array => Equipment::answer($item))->values()->all()]);
    }

    public function store(EquipmentRequest $request): JsonResponse
    {
        $image = Images::optionalUpload($request, 'image') ?? throw new ApiException(
            422,
            'validation_failed',
            __('messages.validation_failed'),
            ['image' => [__('gym_profile.equipment_photo_required')]]
        );
        $item = $this->equipment->create(GymAccess::gym($request), $request->validated(), $image);

        return response()->json(['data' => Equipment::answer($item)], 201);
    }

    public function update(EquipmentRequest $request): JsonResponse
    {
        $item = $this->equipment->find(GymAccess::gym($request), $request->route('equipment'));
        $item = $this->equipment->update($item, $request->validated(), Images::optionalUpload($request, 'image'));

        return response()->json(['data' => Equipment::answer($item)]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $this->equipment->delete($this->equipment->find(GymAccess::gym($request), $request->route('equipment')));

        return response()->json(['data' => null]);
    }
}
