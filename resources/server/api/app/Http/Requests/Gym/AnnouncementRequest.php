<?php

namespace App\Http\Requests\Gym;

use App\Models\Announcement;
use App\Services\Gym\Announcements;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Http\UploadedFile;
use Illuminate\Validation\Rule;
use Illuminate\Validation\Validator;

/**
 * A new post (App\Services\Gym\Announcements), sent as multipart: an
 * optional title, a text, a type (info when absent), an optional `image`
 * file and `send_notification` ("1" notifies the members). A post says
 * something: its text must not be blank unless it has a photo. Texts are
 * kept as typed (plain text, never markup), except that the CR LF line ends
 * of a multipart form become plain line breaks, so that a text counts its
 * lines once against the length limit. The photo file itself is checked by
 * App\Services\Support\Images.
 */
class AnnouncementRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        foreach (['title', 'body'] as $field) {
            $text = $this->input($field);
            if (is_string($text)) {
                $this->merge([$field => str_replace(["\r\n", "\r"], "\n", $text)]);
            }
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'title' => 'nullable|string|max:255',
            'body' => 'nullable|string|max:5000',
            'type' => ['nullable', Rule::in(Announcement::TYPES)],
            'image' => 'nullable',
            'send_notification' => 'nullable|boolean',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('gym_profile.attributes');
    }

    public function withValidator(Validator $validator): void
    {
        $validator->after(function (Validator $v): void {
            if ($v->errors()->has('body') || $this->file('image') instanceof UploadedFile) {
                return;
            }
            if (Announcements::blank($this->input('body'))) {
                $v->errors()->add('body', __('gym_profile.post_empty'));
            }
        });
    }
}
