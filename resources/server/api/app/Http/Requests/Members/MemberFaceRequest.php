<?php

namespace App\Http\Requests\Members;

use App\Services\Desk\FaceTemplates;
use App\Services\Members\MemberFaces;
use Illuminate\Foundation\Http\FormRequest;

/**
 * A member's face to save (App\Services\Members\MemberFaces::enrol):
 * `consent` exactly true (the member agreed, asked explicitly at the desk),
 * `model` the embedding model, and `embeddings` 1 to MAX_SHOTS base64 texts
 * of LENGTH 32-bit floats each. The embeddings are checked only for the
 * model this server matches: another model is refused as such, whatever
 * its embeddings look like.
 */
class MemberFaceRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        $ourModel = $this->input('model') === FaceTemplates::MODEL;

        return [
            'consent' => ['required', static function (string $attribute, mixed $value, callable $fail): void {
                if ($value !== true) {
                    $fail(__('faces.consent_required'));
                }
            }],
            'model' => 'required|string|max:64',
            'embeddings' => ['required', 'array', 'min:1', 'max:' . MemberFaces::MAX_SHOTS, static function (string $attribute, mixed $value, callable $fail): void {
                if (is_array($value) && ! array_is_list($value)) {
                    $fail(__('faces.embeddings_list'));
                }
            }],
            'embeddings.*' => ['required', static function (string $attribute, mixed $value, callable $fail) use ($ourModel): void {
                if ($ourModel && MemberFaces::vector($value) === null) {
                    $fail(__('faces.embedding_invalid', ['count' => MemberFaces::LENGTH]));
                }
            }],
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('faces.attributes');
    }
}
