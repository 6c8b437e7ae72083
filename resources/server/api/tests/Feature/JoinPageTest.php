<?php

namespace Tests\Feature;

use App\Models\Gym;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\TestCase;

class JoinPageTest extends TestCase
{
    use RefreshDatabase;

    /** @return array<string, array{string, string, string}> */
    public static function languages(): array
    {
        return [
            'French' => ['fr-FR,fr;q=0.9', 'fr', 'ltr'],
            'Arabic' => ['ar-DZ', 'ar', 'rtl'],
        ];
    }

    /** @dataProvider languages */
    public function test_a_gym_pc_names_its_gym_and_the_address_to_type(string $header, string $lang, string $dir): void
    {
        Gym::query()->forceCreate(['name' => 'Atlas <Fitness> & Co', 'wilaya' => 'Oran', 'code' => 'ATL1']);

        $page = $this->get('http://gym.example.com/join', ['Accept-Language' => $header]);

        $page->assertOk();
        $this->assertStringStartsWith('text/html', $page->headers->get('Content-Type'));
        $html = $page->getContent();
        $this->assertStringContainsString('<html lang="' . $lang . '" dir="' . $dir . '">', $html);
        $this->assertStringContainsString('<bdi>Atlas &lt;Fitness&gt; &amp; Co</bdi>', $html);
        $this->assertStringContainsString('<code>http://gym.example.com</code>', $html);
        $this->assertStringContainsString(e(__('messages.join.body', [], $lang)), $html);
    }

    public function test_the_hosted_service_has_no_join_page(): void
    {
        config(['tarvo.server' => 'hosted']);

        $this->get('/join')->assertNotFound();
    }
}
