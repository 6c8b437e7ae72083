<?php

namespace Tests\Feature;

use App\Models\Debt;
use App\Models\Payment;
use ErrorException;
use Illuminate\Database\QueryException;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\Route;
use PDO;
use PDOException;
use RuntimeException;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;
use Throwable;

/** A full disk under the server answers 507 "disk_full" in the request's language, and nothing of the write stays. */
class DiskFullTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    private static ?Throwable $failure = null;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember();
        Route::middleware('api')->post('api/v1/test/write', static function () {
            throw self::$failure;
        });
    }

    /** The error SQLite really gives when its database cannot grow. */
    private static function sqliteFull(): PDOException
    {
        $pdo = new PDO('sqlite::memory:');
        $pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
        $pdo->exec('create table t (x)');
        $pdo->exec('pragma max_page_count = ' . (int) $pdo->query('pragma page_count')->fetchColumn());
        try {
            $pdo->exec("insert into t values ('" . str_repeat('x', 100000) . "')");
        } catch (PDOException $e) {
            return $e;
        }
        throw new RuntimeException('SQLite took the row');
    }

    private static function queryFailing(PDOException $e, array $bindings = []): QueryException
    {
        return new QueryException('insert into "payments" ("note") values (?)', $bindings, $e);
    }

    /** @return array<string, array{callable(): Throwable, int, string}> */
    public static function failures(): array
    {
        $pgsql = static function (string $state): QueryException {
            $e = new PDOException("SQLSTATE[$state]: error");
            $e->errorInfo = [$state, 7, 'error'];

            return self::queryFailing($e);
        };

        return [
            'SQLite database full' => [static fn () => self::queryFailing(self::sqliteFull()), 507, 'disk_full'],
            'PostgreSQL disk full' => [static fn () => $pgsql('53100'), 507, 'disk_full'],
            'a file written short' => [static fn () => new ErrorException('file_put_contents(): Only 8192 of 24576 bytes written, possibly out of free disk space'), 507, 'disk_full'],
            'a file write refused' => [static fn () => new RuntimeException('Unable to store the photo.', 0, new ErrorException('fwrite(): Write of 512 bytes failed with errno=28 No space left on device')), 507, 'disk_full'],
            'another database error' => [static fn () => $pgsql('23505'), 500, 'server_error'],
            'a value that reads like the error' => [static fn () => self::queryFailing(new PDOException('SQLSTATE[HY000]: General error: 1 no such table'), ['database or disk is full']), 500, 'server_error'],
            'another file error' => [static fn () => new ErrorException('file_put_contents(/srv/photos/a.jpg): Failed to open stream: Permission denied'), 500, 'server_error'],
        ];
    }

    /**
     * @dataProvider failures
     * @param callable(): Throwable $failure
     */
    public function test_a_full_disk_is_told_apart_from_other_failures(callable $failure, int $status, string $code): void
    {
        self::$failure = $failure();

        $this->postJson('/api/v1/test/write')->assertStatus($status)->assertJsonPath('code', $code);
    }

    /** @return array<string, array{string, string}> */
    public static function languages(): array
    {
        return [
            'French' => ['fr', "Le disque du serveur de la salle est plein : rien n'a pu être enregistré. Libérez de la place dessus, puis réessayez."],
            'Arabic' => ['ar', 'قرص خادم النادي ممتلئ، لذلك تعذّر الحفظ. حرّر بعض المساحة عليه ثم أعد المحاولة.'],
            'English' => ['en', "The gym server's disk is full, so this could not be saved. Free some space on it, then try again."],
        ];
    }

    /** @dataProvider languages */
    public function test_a_debt_payment_on_a_full_disk_says_so_and_changes_nothing(string $locale, string $message): void
    {
        $debt = Debt::factory()->member($this->member)->create(['amount' => 500, 'paid_amount' => 0, 'remaining' => 500]);
        // The database fills up once the debt is updated, as the payment is written.
        $full = true;
        Payment::creating(static function () use (&$full): void {
            if ($full) {
                throw self::queryFailing(self::sqliteFull());
            }
        });
        $pay = fn () => $this->send('POST', "/members/{$this->member->id}/debts/pay", ['amount' => 500, 'payment_method' => 'cash'], ['Accept-Language' => $locale, 'Idempotency-Key' => 'pay-1']);

        $pay()
            ->assertStatus(507)
            ->assertExactJson(['message' => $message, 'code' => 'disk_full', 'errors' => [], 'data' => null]);

        $debt->refresh();
        $this->assertSame([0, 500, null], [$debt->paid_amount, $debt->remaining, $debt->settled_at]);
        $this->assertSame(0, Payment::query()->count());

        // Once there is room again, the desk's retry of the same write takes effect.
        $full = false;
        $pay()->assertOk();
        $pay()->assertOk();
        $this->assertSame([500, 1], [$debt->fresh()->paid_amount, Payment::query()->count()]);
    }
}
