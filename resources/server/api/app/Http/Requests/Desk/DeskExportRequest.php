<?php

namespace App\Http\Requests\Desk;

use App\Services\Desk\ChangeWindow;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Support\Carbon;

/**
 * The query of the desk exports: `since`, the `generated_at` of the desk's
 * last copy, for the rows changed since (absent or empty: everything).
 */
class DeskExportRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'since' => ['nullable', 'string', 'max:40', static function (string $attribute, mixed $value, callable $fail): void {
                if (ChangeWindow::parse($value) === null) {
                    $fail(__('desk.since_invalid'));
                }
            }],
        ];
    }

    public function since(): ?Carbon
    {
        return ChangeWindow::parse($this->validated()['since'] ?? null);
    }
}
