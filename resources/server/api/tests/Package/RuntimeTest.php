<?php

namespace Tests\Package;

use PHPUnit\Framework\TestCase;
use Tests\Support\GymPc;

class RuntimeTest extends TestCase
{
    public function test_package_has_the_files_the_host_looks_for(): void
    {
        $package = getenv('TARVO_TEST_PACKAGE');

        foreach (['php/php', 'api/artisan'] as $file) {
            $this->assertTrue(is_file("$package/$file") && ! is_link("$package/$file"), "$file is a regular file");
        }
        $this->assertTrue(is_executable("$package/php/php"));
        $this->assertDirectoryExists("$package/api/public");
        $this->assertDirectoryExists("$package/api/bootstrap/cache");
        $this->assertFileExists("$package/api/vendor/laravel/framework/src/Illuminate/Foundation/resources/server.php");
        $this->assertSame(realpath(PHP_EXTENSION_DIR), realpath("$package/php/ext"));
        $this->assertStringContainsString('BEGIN CERTIFICATE', (string) file_get_contents("$package/php/cacert.pem"));
        $this->assertDirectoryDoesNotExist("$package/api/tests");
    }

    public function test_runtime_starts_cleanly_with_its_own_settings(): void
    {
        $pc = GymPc::create();
        try {
            $result = $pc->run(['-r', 'require "vendor/autoload.php"; echo json_encode([
                "ini" => php_ini_loaded_file(),
                "scanned" => php_ini_scanned_files(),
                "opcache" => ini_get("opcache.enable_cli"),
                "cafile" => ini_get("openssl.cafile"),
                "extensions" => array_map("strtolower", get_loaded_extensions()),
                "child_php" => (new Symfony\Component\Process\PhpExecutableFinder)->find(false),
            ]);'], null, ['PHP_BINARY' => '/not/this/php', 'PHP_INI_SCAN_DIR' => '/etc/php/8.2/cli/conf.d']);

            $this->assertSame(0, $result->code, $result->output());
            $this->assertSame('', $result->stderr);
            $info = json_decode($result->stdout, true, 512, JSON_THROW_ON_ERROR);
            $this->assertSame(realpath($pc->package . '/php/php.ini'), realpath($info['ini']));
            $this->assertFalse($info['scanned']);
            $this->assertSame('1', $info['opcache']);
            // PHP started by the application (scheduled commands) is this runtime too.
            $this->assertSame($pc->php, $info['child_php']);
            $this->assertSame($pc->package . '/php/cacert.pem', $info['cafile']);
            foreach (['pdo_sqlite', 'mbstring', 'tokenizer', 'dom', 'xml', 'ctype', 'fileinfo', 'openssl', 'zend opcache'] as $extension) {
                $this->assertContains($extension, $info['extensions']);
            }
        } finally {
            $pc->remove();
        }
    }
}
