<?php

namespace App\Services\Devices;

/**
 * The biometric templates terminals report, in the two shapes they use:
 * - older terminals: "FP PIN=…\tFID=…\tSize=…\tValid=…\tTMP=…", FID the
 *   finger (0-9);
 * - newer terminals: "BIODATA Pin=…\tNo=…\tIndex=…\tValid=…\tDuress=…\tType=…
 *   \tMajorVer=…\tMinorVer=…\tFormat=…\tTmp=…", No the finger (or the hand
 *   of a palm), Index the template's number within it, Type what it is
 *   (1 a fingerprint, 2 and 9 faces, 7 a finger vein, 8 a palm).
 *
 * A fingerprint is kept under its finger in device_users.templates, as
 * {size, valid, template}, with {index, duress, type, major_ver,
 * minor_ver, format} too when it came as BIODATA: a copy sent to another
 * terminal goes out in the shape it came in, with the same finger,
 * number and type. Every other BIODATA template is kept in
 * device_users.biodata under "type:no:index".
 */
final class Templates
{
    public const FINGERPRINT = 1;

    /** BIODATA types that are faces. */
    public const FACES = [2, 9];

    /**
     * A fingerprint or BIODATA line's fields (keys in lower case) as a
     * template to keep, or null when the line is not a usable template.
     *
     * @param  array<string, string>  $fields
     * @return array{type: int, no: int, index: int, template: array<string, int|string>}|null
     */
    public static function fromFields(array $fields, bool $bio): ?array
    {
        $template = $fields['tmp'] ?? '';
        $no = $bio ? ($fields['no'] ?? '') : ($fields['fid'] ?? '');
        $index = $bio ? ($fields['index'] ?? '0') : '0';
        $type = $bio ? ($fields['type'] ?? '') : (string) self::FINGERPRINT;
        if ($template === '' || ! ctype_digit($no) || (int) $no > 9 || ! ctype_digit($index) || (int) $index > 99 || ! ctype_digit($type) || (int) $type > 99) {
            return null;
        }
        if (! $bio) {
            return ['type' => self::FINGERPRINT, 'no' => (int) $no, 'index' => 0, 'template' => [
                'size' => (int) ($fields['size'] ?? strlen($template)),
                'valid' => (int) ($fields['valid'] ?? 1),
                'template' => $template,
            ]];
        }

        return ['type' => (int) $type, 'no' => (int) $no, 'index' => (int) $index, 'template' => [
            'size' => strlen($template),
            'valid' => (int) ($fields['valid'] ?? 1),
            'template' => $template,
            'index' => (int) $index,
            'duress' => (int) ($fields['duress'] ?? 0),
            'type' => (int) $type,
            'major_ver' => (int) ($fields['majorver'] ?? 0),
            'minor_ver' => (int) ($fields['minorver'] ?? 0),
            'format' => (int) ($fields['format'] ?? 0),
        ]];
    }

    /** The key of a template other than a fingerprint in device_users.biodata. */
    public static function key(int $type, int $no, int $index): string
    {
        return "$type:$no:$index";
    }

    /**
     * The command that puts a kept fingerprint on a terminal, in the shape
     * the template came in.
     *
     * @param  array{size?: mixed, valid?: mixed, template: string, type?: mixed}  $template
     */
    public static function commandText(string $pin, int $finger, array $template): string
    {
        $pin = DeviceCommands::clean($pin);
        $tmp = DeviceCommands::clean($template['template']);
        $valid = (int) ($template['valid'] ?? 1);
        if (! array_key_exists('type', $template)) {
            return "DATA UPDATE FINGERTMP PIN=$pin\tFID=$finger\tSize=" . (int) ($template['size'] ?? strlen($template['template']))
                . "\tValid=$valid\tTMP=$tmp";
        }

        return "DATA UPDATE BIODATA Pin=$pin\tNo=$finger\tIndex=" . (int) ($template['index'] ?? 0) . "\tValid=$valid"
            . "\tDuress=" . (int) ($template['duress'] ?? 0) . "\tType=" . (int) $template['type']
            . "\tMajorVer=" . (int) ($template['major_ver'] ?? 0) . "\tMinorVer=" . (int) ($template['minor_ver'] ?? 0)
            . "\tFormat=" . (int) ($template['format'] ?? 0) . "\tTmp=$tmp";
    }

    /**
     * The fingerprint a command of commandText() puts on the terminal, as
     * it is kept, or null for another command.
     *
     * @return array{type: int, no: int, index: int, template: array<string, int|string>}|null
     */
    public static function fromCommand(string $text): ?array
    {
        if (preg_match('/^DATA UPDATE (FINGERTMP|BIODATA) (.*)$/s', $text, $m) !== 1) {
            return null;
        }

        return self::fromFields(self::fields($m[2]), $m[1] === 'BIODATA');
    }

    /**
     * "Key=value" fields separated by tabs, keys in lower case, the first
     * of a key kept.
     *
     * @return array<string, string>
     */
    public static function fields(string $text): array
    {
        $fields = [];
        foreach (explode("\t", $text) as $field) {
            if (str_contains($field, '=')) {
                [$key, $value] = explode('=', $field, 2);
                $fields[strtolower(trim($key))] ??= trim($value);
            }
        }

        return $fields;
    }
}
