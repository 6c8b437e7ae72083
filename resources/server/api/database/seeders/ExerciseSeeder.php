<?php

namespace Database\Seeders;

use App\Models\Exercise;
use Illuminate\Database\Seeder;
use Illuminate\Support\Facades\DB;

/**
 * Fills the exercise catalogue. Entries are matched by slug: a second run
 * updates names and details in place and adds nothing twice; entries added
 * by the gym are left alone.
 */
class ExerciseSeeder extends Seeder
{
    /** slug => [name, muscle group, equipment] */
    public const EXERCISES = [
        'bench-press' => ['Bench press', 'chest', 'barbell'],
        'incline-dumbbell-press' => ['Incline dumbbell press', 'chest', 'dumbbells'],
        'push-up' => ['Push-up', 'chest', null],
        'chest-fly-machine' => ['Chest fly', 'chest', 'machine'],
        'pull-up' => ['Pull-up', 'back', 'pull-up bar'],
        'lat-pulldown' => ['Lat pulldown', 'back', 'cable'],
        'seated-cable-row' => ['Seated cable row', 'back', 'cable'],
        'deadlift' => ['Deadlift', 'back', 'barbell'],
        'overhead-press' => ['Overhead press', 'shoulders', 'barbell'],
        'lateral-raise' => ['Lateral raise', 'shoulders', 'dumbbells'],
        'barbell-curl' => ['Barbell curl', 'biceps', 'barbell'],
        'hammer-curl' => ['Hammer curl', 'biceps', 'dumbbells'],
        'triceps-pushdown' => ['Triceps pushdown', 'triceps', 'cable'],
        'dips' => ['Dips', 'triceps', 'parallel bars'],
        'back-squat' => ['Back squat', 'legs', 'barbell'],
        'leg-press' => ['Leg press', 'legs', 'machine'],
        'walking-lunge' => ['Walking lunge', 'legs', 'dumbbells'],
        'leg-curl' => ['Leg curl', 'legs', 'machine'],
        'romanian-deadlift' => ['Romanian deadlift', 'legs', 'barbell'],
        'standing-calf-raise' => ['Standing calf raise', 'calves', 'machine'],
        'hip-thrust' => ['Hip thrust', 'glutes', 'barbell'],
        'plank' => ['Plank', 'core', null],
        'crunch' => ['Crunch', 'core', null],
        'hanging-leg-raise' => ['Hanging leg raise', 'core', 'pull-up bar'],
        'treadmill-run' => ['Treadmill run', 'cardio', 'treadmill'],
        'rowing-machine' => ['Rowing', 'cardio', 'rowing machine'],
        'stationary-bike' => ['Stationary bike', 'cardio', 'bike'],
        'jump-rope' => ['Jump rope', 'cardio', 'rope'],
    ];

    public function run(): void
    {
        DB::transaction(function (): void {
            foreach (self::EXERCISES as $slug => [$name, $muscleGroup, $equipment]) {
                Exercise::query()->updateOrCreate(
                    ['slug' => $slug],
                    ['name' => $name, 'muscle_group' => $muscleGroup, 'equipment' => $equipment]
                );
            }
        });
    }
}
