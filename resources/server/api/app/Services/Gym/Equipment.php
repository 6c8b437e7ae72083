<?php

namespace App\Services\Gym;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\GymEquipment;
use App\Services\Support\Images;
use Illuminate\Support\Collection;
use Throwable;

/**
 * The gym's equipment as listed on its page in the app. Photos are stored
 * under equipment/ with a name the server chooses; the previous file is
 * deleted once the item holds the new one, and the photo with the item.
 */
final class Equipment
{
    public const IMAGE_DIR = 'equipment';

    /** @return Collection<int, GymEquipment> by category, then name */
    public function list(Gym $gym): Collection
    {
        return GymEquipment::query()->where('gym_id', $gym->id)
            ->orderBy('category')->orderBy('name')->orderBy('id')->get();
    }

    /** An item of the gym, else 404 (an item of another gym too). */
    public function find(Gym $gym, mixed $id): GymEquipment
    {
        return (is_numeric($id) ? GymEquipment::query()->where('gym_id', $gym->id)->whereKey((int) $id)->first() : null)
            ?? throw new ApiException(404, 'not_found', __('gym_profile.equipment_not_found'));
    }

    /**
     * @param array<string, mixed> $body a valid form (App\Http\Requests\Gym\EquipmentRequest)
     * @param string $image checked image bytes (Images::fromUpload)
     */
    public function create(Gym $gym, array $body, string $image): GymEquipment
    {
        $item = new GymEquipment(['gym_id' => $gym->id, 'quantity' => 1, 'status' => GymEquipment::AVAILABLE, 'category' => GymEquipment::DEFAULT_CATEGORY]);

        return $this->save($item, $body, $image);
    }

    /**
     * Changes the fields the form holds; the others keep their values.
     *
     * @param array<string, mixed> $body
     */
    public function update(GymEquipment $item, array $body, ?string $image): GymEquipment
    {
        return $this->save($item, $body, $image);
    }

    public function delete(GymEquipment $item): void
    {
        $image = $item->image;
        $item->delete();
        self::forgetOwn($image);
    }

    /** The item as the API answers it. */
    public static function answer(GymEquipment $item): array
    {
        return [
            'id' => $item->id,
            'name' => $item->name,
            'category' => $item->category,
            'quantity' => (int) $item->quantity,
            'status' => $item->status,
            'image' => $item->image !== null && $item->image !== '' ? asset('storage/' . $item->image) : null,
        ];
    }

    private function save(GymEquipment $item, array $body, ?string $image): GymEquipment
    {
        $old = $item->image;
        $path = $image !== null ? Images::store($image, self::IMAGE_DIR) : null;
        try {
            if (array_key_exists('name', $body)) {
                $item->name = trim((string) $body['name']);
            }
            if (array_key_exists('category', $body)) {
                $category = trim((string) $body['category']);
                $item->category = $category === '' ? GymEquipment::DEFAULT_CATEGORY : $category;
            }
            if (isset($body['quantity'])) {
                $item->quantity = (int) $body['quantity'];
            }
            if (isset($body['status'])) {
                $item->status = $body['status'];
            }
            if ($path !== null) {
                $item->image = $path;
            }
            $item->save();
        } catch (Throwable $e) {
            Images::forget($path);
            throw $e;
        }
        if ($path !== null && $old !== $path) {
            self::forgetOwn($old);
        }

        return $item->refresh();
    }

    /** Deletes a photo this service stored; other paths are left alone. */
    private static function forgetOwn(?string $path): void
    {
        if (is_string($path) && str_starts_with($path, self::IMAGE_DIR . '/')) {
            Images::forget($path);
        }
    }
}
