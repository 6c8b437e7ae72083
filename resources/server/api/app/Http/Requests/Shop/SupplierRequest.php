<?php

namespace App\Http\Requests\Shop;

use App\Http\Middleware\GymAccess;
use App\Services\Shop\Suppliers;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Validator;

/** A supplier's form: a name unique in the gym whatever its case, a phone and a note. */
class SupplierRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        if (is_string($this->input('name'))) {
            $this->merge(['name' => trim($this->input('name'))]);
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'required|string|max:120',
            'phone' => 'nullable|string|max:32',
            'note' => 'nullable|string|max:500',
        ];
    }

    public function withValidator(Validator $validator): void
    {
        $validator->after(function (Validator $v): void {
            $name = $this->input('name');
            if (is_string($name) && $name !== '' && ! $v->errors()->has('name')) {
                $except = $this->route('supplier');
                if (Suppliers::named(GymAccess::gym($this), $name, is_string($except) ? strtolower($except) : null) !== null) {
                    $v->errors()->add('name', __('stock.supplier_taken'));
                }
            }
        });
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('stock.attributes');
    }
}
