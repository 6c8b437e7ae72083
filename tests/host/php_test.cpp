// The PHP runner: the environment and options every PHP process sees, the
// output rules of awaited runs, and locating the server package.
#include <gtest/gtest.h>

#include "host/bundle.h"
#include "host/fake_package.h"
#include "host/php.h"
#include "host/support.h"
#include "platform/paths.h"
#include "util/json.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// The paths are filled in by hand rather than by locate_server_bundle. Only data_dir is created
// here; the php and api folders come from make_fake_package.
struct Package {
  TempDir dir;
  ServerPaths paths;
  Package() {
    make_fake_package(dir.path() / "package");
    paths.php_exe = dir.path() / "package" / "php" / "php";
    paths.api_dir = dir.path() / "package" / "api";
    paths.data_dir = dir.path() / "appdata" / "server";
    paths.version = "1.11.2";
    fs::create_directories(paths.data_dir);
  }
};

TEST(PhpRunner, TheEnvironmentPhpSees) {
  Package p;
  // Spaces and a CRLF around the key: the expected APP_KEY below is the text trimmed of both.
  write_file(p.paths.data_dir / "app.key", "  base64:c2VjcmV0\r\n");
  // Both are set in the parent. The runner must drop PHP_INI_SCAN_DIR (expected as false below)
  // and replace APP_ENV.
  setenv("PHP_INI_SCAN_DIR", "/etc/elsewhere", 1);
  setenv("APP_ENV", "local", 1);  // the server's own value wins
  const fs::path php_dir = p.paths.php_exe.parent_path();
  const std::string cache = "../../appdata/server/cache/";
  // A JSON false means the variable is absent, since PHP's getenv answers false for an unset name.
  const std::vector<std::pair<std::string, json>> expected = {
      {"PHPRC", php_dir.string()},
      {"APP_NAME", "Tarvo"},
      {"APP_ENV", "production"},
      {"APP_DEBUG", "false"},
      {"APP_KEY", "base64:c2VjcmV0"},
      {"APP_URL", "http://127.0.0.1:47620"},
      {"APP_TIMEZONE", "Africa/Algiers"},
      {"LOG_CHANNEL", "daily"},
      {"LOG_LEVEL", "warning"},
      {"DB_CONNECTION", "sqlite"},
      {"DB_DATABASE", (p.paths.data_dir / "tarvo.sqlite").string()},
      {"DB_FOREIGN_KEYS", "true"},
      {"DB_BUSY_TIMEOUT", "15000"},
      {"DB_JOURNAL_MODE", "wal"},
      {"DB_SYNCHRONOUS", "normal"},
      {"DB_TRANSACTION_MODE", "IMMEDIATE"},
      {"SESSION_DRIVER", "file"},
      {"CACHE_STORE", "file"},
      {"QUEUE_CONNECTION", "database"},
      {"FILESYSTEM_DISK", "local"},
      {"BROADCAST_CONNECTION", "log"},
      {"MAIL_MAILER", "log"},
      {"LARAVEL_STORAGE_PATH", (p.paths.data_dir / "storage").string()},
      {"TRUSTED_PROXIES", "127.0.0.1"},
      {"SANCTUM_STATEFUL_DOMAINS", "gym-pc.invalid"},
      {"TARVO_GYM_PC", "1"},
      {"APP_PACKAGES_CACHE", cache + "packages.php"},
      {"APP_SERVICES_CACHE", cache + "services.php"},
      {"APP_CONFIG_CACHE", cache + "config.php"},
      {"APP_ROUTES_CACHE", cache + "routes-v7.php"},
      {"APP_EVENTS_CACHE", cache + "events.php"},
      {"PHP_INI_SCAN_DIR", false},
      {"TARVO_GATEWAY_SECRET", false},  // none made for this run
  };
  std::string names;
  // Builds the body of a PHP array literal, e.g. "'PHPRC','APP_NAME',...,"; PHP accepts the
  // trailing comma.
  for (const auto& [name, value] : expected) names += "'" + name + "',";
  const std::string script = "$out = []; foreach ([" + names +
                             "] as $n) $out[$n] = getenv($n);"
                             "$out['extension_dir'] = ini_get('extension_dir');"
                             "$out['openssl.cafile'] = ini_get('openssl.cafile');"
                             "$out['cwd'] = getcwd(); $out['argv'] = array_slice($argv, 1);"
                             "echo json_encode($out);";
  // "--" ends PHP's own options, so "target.sqlite" reaches the script as an argument; array_slice
  // drops $argv[0].
  auto output = run_php_to_completion(p.paths, {"-r", script, "--", "target.sqlite"}, p.paths.api_dir);
  // Unset before any ASSERT, so a failure does not leave the variables set for later tests.
  unsetenv("PHP_INI_SCAN_DIR");
  unsetenv("APP_ENV");
  ASSERT_TRUE(output) << output.error();
  json seen = json::parse(*output);
  for (const auto& [name, value] : expected) EXPECT_EQ(seen[name], value) << name;
  EXPECT_EQ(seen["extension_dir"], (php_dir / "ext").string());
  EXPECT_EQ(seen["openssl.cafile"], (php_dir / "cacert.pem").string());
  EXPECT_EQ(seen["cwd"], p.paths.api_dir.string());
  EXPECT_EQ(seen["argv"], json::array({"target.sqlite"}));
  // The relative cache paths start at api/, as the framework reads them.
  EXPECT_EQ((p.paths.api_dir / cache / "config.php").lexically_normal(), p.paths.data_dir / "cache" / "config.php");

  // The leading options, curl's among them (curl itself may be absent).
  auto spec = php_command(p.paths, p.paths.api_dir);
  // The command carries only these -d options. curl.cainfo is set even though curl itself may be
  // missing from the package.
  EXPECT_EQ(spec.args, (std::vector<std::string>{"-dextension_dir=" + (php_dir / "ext").string(),
                                                 "-dcurl.cainfo=" + (php_dir / "cacert.pem").string(),
                                                 "-dopenssl.cafile=" + (php_dir / "cacert.pem").string()}));
}

TEST(PhpRunner, TheGatewaySecretReachesPhp) {
  Package p;
  // 64 characters, the length of a secret shown as hex, here all 'f'.
  p.paths.gateway_secret = std::string(64, 'f');
  auto output = run_php_to_completion(p.paths, {"-r", "echo getenv('TARVO_GATEWAY_SECRET');"}, p.paths.api_dir);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(*output, p.paths.gateway_secret);
}

// No app.key is written in this test's data folder.
TEST(PhpRunner, AnUnreadableKeyGivesAnEmptyAppKey) {
  Package p;
  auto output = run_php_to_completion(p.paths, {"-r", "var_export(getenv('APP_KEY'));"}, p.paths.api_dir);
  ASSERT_TRUE(output);
  EXPECT_EQ(*output, "''");
}

// Failed runs give error text of at most 1500 characters, counted as characters not bytes: the
// last 1499 of stdout plus the single stderr "E". The 2000 'é' (4000 bytes) keep 1500 of them. A
// successful run keeps all of its output, and an invalid byte becomes U+FFFD.
TEST(PhpRunner, OutputRules) {
  Package p;
  // Standard error is written first but comes after standard output.
  struct Case {
    std::string script;
    bool ok;
    std::string text;
  } cases[] = {
      {"fwrite(STDERR, 'E'); echo str_repeat('a', 500) . str_repeat('b', 1500); exit(1);", false,
       std::string(1499, 'b') + "E"},
      {"echo str_repeat('a', 500) . str_repeat('b', 1500);", true, std::string(500, 'a') + std::string(1500, 'b')},
      {"echo str_repeat('é', 2000); exit(2);", false,
       [] {
         std::string s;
         for (int i = 0; i < 1500; ++i) s += "é";
         return s;
       }()},
      {"echo \"ok\\xff\";", true, "ok\xEF\xBF\xBD"},
      {"exit(3);", false, ""},
  };
  for (const auto& c : cases) {
    auto r = run_php_to_completion(p.paths, {"-r", c.script}, p.paths.api_dir);
    EXPECT_EQ(r.ok(), c.ok) << c.script;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.text) << c.script;
  }
  // With the binary removed, the error is the system's text alone, without the path.
  fs::remove(p.paths.php_exe);
  auto missing = run_php_to_completion(p.paths, {"-v"}, p.paths.api_dir);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// A truncated sequence (E2 82, F0 9F 98) becomes one U+FFFD. A surrogate (ED A0 80) becomes three
// and an overlong form (C0 AF) two, one per byte. last_chars counts characters: the last 2 of
// "a€b" are "€b".
TEST(PhpRunner, Utf8Text) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},
      {"\xF0\x9F\x98", r},
      {"\xED\xA0\x80", r + r + r},
      {"\xC0\xAF", r + r},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
  EXPECT_EQ(last_chars("a\xE2\x82\xAC"
                       "b",
                       2),
            "\xE2\x82\xAC"
            "b");
  EXPECT_EQ(last_chars("ab", 5), "ab");
}

// Both paths must be absolute and share a root, or there is no result. The first case climbs one
// ".." for each of api's four components to reach "/". A trailing slash on `from` changes nothing.
TEST(PhpRunner, RelativeCachePath) {
  struct Case {
    const char *from, *to;
    std::optional<std::string> rel;
  } cases[] = {
      {"/opt/tarvo/server/api", "/home/u/.local/share/app/server/cache",
       "../../../../home/u/.local/share/app/server/cache"},
      {"/pkg/api", "/pkg/api/cache", "cache"},
      {"/pkg/api/", "/pkg/data/cache", "../data/cache"},
      {"relative/api", "/data/cache", std::nullopt},
      {"D:/gym/server/api", "C:/Users/u/AppData/server/cache", std::nullopt},
      {"", "/data/cache", std::nullopt},
  };
  for (const auto& c : cases) {
    auto rel = relative_path(c.from, c.to);
    EXPECT_EQ(rel ? std::optional<std::string>(rel->string()) : std::nullopt, c.rel) << c.from << " -> " << c.to;
  }
}

TEST(PhpRunner, VerbatimPathsAreSimplified) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(\\?\C:\Program Files\Tarvo\server)", R"(C:\Program Files\Tarvo\server)"},
      {R"(\\?\UNC\nas\share\server)", R"(\\nas\share\server)"},
      {R"(\\?\Volume{1}\x)", R"(\\?\Volume{1}\x)"},
      {R"(\\?\C)", R"(\\?\C)"},
      {"/usr/share/tarvo/server", "/usr/share/tarvo/server"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(simplify_verbatim_path(in).string(), out) << in;
}

// TARVO_SERVER_BUNDLE wins when it holds a valid package. Otherwise the "server" folder of each
// resource folder is tried in order, and res1 is passed over for lacking the launcher. "link"
// (launcher only a symlink), "dirs" (artisan a folder) and a missing folder fall back the same
// way.
TEST(Bundle, LocateRules) {
  TempDir dir;
  const fs::path env_pkg = dir.path() / "env-pkg", res1 = dir.path() / "res1", res2 = dir.path() / "res2";
  auto valid = [](const fs::path& p) {
    write_file(p / "php" / kPhpLauncher, "#!/bin/sh\n");
    write_file(p / "api" / "artisan", "<?php\n");
  };
  valid(dir.path() / "real");
  valid(env_pkg);
  valid(res2 / "server");
  fs::create_directories(res1 / "server" / "php");
  write_file(res1 / "server" / "api" / "artisan", "<?php\n");  // no launcher
  write_file(dir.path() / "link" / "api" / "artisan", "<?php\n");
  fs::create_directories(dir.path() / "link" / "php");
  fs::create_symlink(dir.path() / "real" / "php" / kPhpLauncher, dir.path() / "link" / "php" / kPhpLauncher);
  write_file(dir.path() / "dirs" / "php" / kPhpLauncher, "#!/bin/sh\n");
  fs::create_directories(dir.path() / "dirs" / "api" / "artisan");

  HostContext context;
  context.app_data_dir = dir.path() / "appdata";
  context.version = "1.11.2";
  context.resource_dirs = {res1, res2};
  struct Case {
    std::optional<fs::path> env;
    fs::path expected;  // empty: none
  } cases[] = {
      {env_pkg, env_pkg},
      {std::nullopt, res2 / "server"},
      {dir.path() / "nothing", res2 / "server"},
      {dir.path() / "link", res2 / "server"},
      {dir.path() / "dirs", res2 / "server"},
  };
  for (const auto& c : cases) {
    if (c.env) setenv("TARVO_SERVER_BUNDLE", c.env->c_str(), 1);
    else unsetenv("TARVO_SERVER_BUNDLE");
    auto found = locate_server_bundle(context);
    ASSERT_TRUE(found) << (c.env ? c.env->string() : "(unset)");
    EXPECT_EQ(found->php_exe, c.expected / "php" / kPhpLauncher);
    EXPECT_EQ(found->api_dir, c.expected / "api");
    EXPECT_EQ(found->data_dir, dir.path() / "appdata" / "server");
    EXPECT_EQ(found->version, "1.11.2");
  }
  // With only the incomplete res1 and no variable, no package is found.
  context.resource_dirs = {res1};
  unsetenv("TARVO_SERVER_BUNDLE");
  EXPECT_FALSE(locate_server_bundle(context));
  setenv("TARVO_SERVER_BUNDLE", env_pkg.c_str(), 1);
  // Even a valid package from the variable is refused once the data folder is empty.
  context.app_data_dir.clear();
  EXPECT_FALSE(locate_server_bundle(context)) << "no data folder, no server";
  unsetenv("TARVO_SERVER_BUNDLE");
}

TEST(Bundle, BackupsFolderAndResourceFolders) {
  TempDir dir;
  // Empty files pass, so the launcher's and artisan's contents are not checked.
  write_file(dir.path() / "server" / "php" / kPhpLauncher, "");
  write_file(dir.path() / "server" / "api" / "artisan", "");
  setenv("XDG_DOCUMENTS_DIR", (dir.path() / "docs").c_str(), 1);
  HostContext context;
  context.app_data_dir = dir.path() / "appdata";
  context.resource_dirs = {dir.path()};
  // Read from XDG_DOCUMENTS_DIR; test_build then appends " (test)" to the last folder name.
  EXPECT_EQ(locate_server_bundle(context)->backups_dir, dir.path() / "docs" / "Tarvo Backups" / "Gym server");
  context.test_build = true;
  EXPECT_EQ(locate_server_bundle(context)->backups_dir, dir.path() / "docs" / "Tarvo Backups" / "Gym server (test)");
  unsetenv("XDG_DOCUMENTS_DIR");

  auto exe = platform::current_exe();
  ASSERT_TRUE(exe);
  // The executable's folder first, then ../share/tarvo beside it, normalised.
  EXPECT_EQ(
      resource_dirs(),
      (std::vector<fs::path>{exe->parent_path(), (exe->parent_path() / ".." / "share" / "tarvo").lexically_normal()}));
}

}  // namespace
}  // namespace tarvo
