<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\DropInType;
use App\Models\Gym;
use App\Support\Money;

/**
 * The kinds of single session a gym sells ("With shower", "Without
 * shower"), each with its price:
 *
 * - the name is trimmed and no other type of the gym that is not deleted
 *   may have it, whatever the letter case ("type_name_taken" on `name`);
 * - a change with `is_active` alone only makes the type available or not;
 *   any other change gives the name and the price (DropInTypeRequest);
 * - deleting a type hides it; the sessions already sold keep their type's
 *   name and amount;
 * - a type of another gym, or a deleted one, is not found.
 */
final class DropInTypes
{
    /** @return list<array{id: string, name: string, price: float|int, is_active: bool}> */
    public function list(Gym $gym): array
    {
        return DropInType::query()->where('gym_id', $gym->id)->orderBy('name')->orderBy('id')->get()
            ->map(fn (DropInType $type): array => $this->toApi($type))->values()->all();
    }

    public function find(Gym $gym, string $id): DropInType
    {
        return DropInType::query()->where('gym_id', $gym->id)->whereKey($id)->first()
            ?? throw new ApiException(404, 'not_found', __('sessions.type_not_found'));
    }

    /** @param array<string, mixed> $data the validated body */
    public function create(Gym $gym, array $data): DropInType
    {
        $name = $this->freeName($gym, (string) $data['name'], null);

        return DropInType::query()->create([
            'gym_id' => $gym->id,
            'name' => $name,
            'price' => Money::value(Money::cents($data['price'])),
            'is_active' => (bool) ($data['is_active'] ?? true),
        ]);
    }

    /** @param array<string, mixed> $data the validated body */
    public function update(Gym $gym, DropInType $type, array $data): DropInType
    {
        $fields = [];
        if (array_key_exists('name', $data)) {
            $fields['name'] = $this->freeName($gym, (string) $data['name'], $type->id);
        }
        if (array_key_exists('price', $data)) {
            $fields['price'] = Money::value(Money::cents($data['price']));
        }
        if (array_key_exists('is_active', $data)) {
            $fields['is_active'] = (bool) $data['is_active'];
        }
        $type->fill($fields)->save();

        return $type;
    }

    public function delete(DropInType $type): void
    {
        $type->delete();
    }

    /** @return array{id: string, name: string, price: float|int, is_active: bool} */
    public function toApi(DropInType $type): array
    {
        return [
            'id' => $type->id,
            'name' => $type->name,
            'price' => $type->price,
            'is_active' => (bool) $type->is_active,
        ];
    }

    /** The trimmed name, when no other live type of the gym has it. */
    private function freeName(Gym $gym, string $name, ?string $except): string
    {
        $name = preg_replace('/^\s+|\s+$/u', '', $name) ?? $name;
        if ($name === '') {
            throw self::invalidName(__('validation.required', ['attribute' => __('sessions.attributes.name')]));
        }
        $key = mb_strtolower($name);
        // Compared here rather than in SQL: lower() of SQLite folds ASCII letters only.
        $names = DropInType::query()->where('gym_id', $gym->id)->when($except !== null, static fn ($q) => $q->whereKeyNot($except))->pluck('name');
        foreach ($names as $taken) {
            if (mb_strtolower((string) $taken) === $key) {
                throw self::invalidName(__('sessions.type_name_taken'));
            }
        }

        return $name;
    }

    private static function invalidName(string $message): ApiException
    {
        return new ApiException(422, 'validation_failed', __('messages.validation_failed'), ['name' => [$message]]);
    }
}
