// A gym server package made for tests: the system PHP behind a launcher, an
// artisan that records its calls, and a router for PHP's built-in server
// with endpoints that echo requests, sleep, set cookies and so on. Files at
// the package's top level change its behaviour:
//   never-listen          "-S" sleeps instead of serving
//   slow-listen (seconds) "-S" starts serving that much later
//   fail-<command> (text) artisan <command> prints the text and exits 1
//   slow-<command> (ms)   artisan <command> takes that long
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tarvo::testing {

namespace fs = std::filesystem;

inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tarvo-host-") {
    // A random name, taken only if create_directory made it (so no other
    // test holds it).
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
      fs::path candidate = base / (prefix + std::to_string(random()));
      if (fs::create_directory(candidate)) {
        path_ = candidate;
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline const char* kRouterPath = "vendor/laravel/framework/src/Illuminate/Foundation/resources/server.php";

inline void make_fake_package(const fs::path& root) {
  const std::string php = command_output("command -v php");
  const std::string ext_dir = command_output("php -n -r 'echo PHP_EXTENSION_DIR;'");
  write_file(root / "php" / "php",
             "#!/bin/sh\n"
             "here=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\n"
             "case \" $* \" in\n"
             "  *\" -S \"*)\n"
             "    [ -e \"$here/../never-listen\" ] && exec sleep 300\n"
             "    [ -e \"$here/../slow-listen\" ] && sleep \"$(cat \"$here/../slow-listen\")\"\n"
             "    ;;\n"
             "esac\n"
             "exec " +
                 php + " -d post_max_size=64M \"$@\"\n");
  fs::permissions(root / "php" / "php", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink(ext_dir, root / "php" / "ext");

  write_file(root / "api" / "artisan", R"PHP(<?php
$data = dirname(getenv('DB_DATABASE'));
$args = array_slice($argv, 1);
file_put_contents("$data/artisan.log", implode(' ', $args) . "\n", FILE_APPEND);
$package = dirname(__DIR__);
$command = $args[0] ?? '';
if (file_exists("$package/slow-$command")) usleep((int) file_get_contents("$package/slow-$command") * 1000);
if (file_exists("$package/fail-$command")) { echo file_get_contents("$package/fail-$command"); exit(1); }
echo "ok $command\n";
)PHP");
  write_file(root / "api" / "public" / "index.php", "<?php echo 'index';\n");
  fs::create_directories(root / "api" / "bootstrap" / "cache");
  write_file(root / "api" / kRouterPath, R"PHP(<?php
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
parse_str($_SERVER['QUERY_STRING'] ?? '', $q);
switch ($path) {
  case '/echo':
    header('Content-Type: application/json');
    echo json_encode([
      'method' => $_SERVER['REQUEST_METHOD'],
      'uri' => $_SERVER['REQUEST_URI'],
      'headers' => getallheaders(),
      'content_length' => $_SERVER['CONTENT_LENGTH'] ?? null,
      'body_length' => strlen(file_get_contents('php://input')),
      'port' => (int) $_SERVER['SERVER_PORT'],
    ]);
    break;
  case '/slow':
    if (isset($q['mark'])) touch($q['mark']);
    usleep((int) ($q['ms'] ?? 0) * 1000);
    header('Content-Type: application/json');
    echo json_encode(['port' => (int) $_SERVER['SERVER_PORT']]);
    break;
  case '/cookies':
    header('Set-Cookie: a=1', false);
    header('Set-Cookie: b=2', false);
    header('X-Custom: yes');
    http_response_code(418);
    echo 'teapot';
    break;
  case '/redirect':
    header('Location: /elsewhere', true, 302);
    break;
  case '/big':
    echo str_repeat('x', (int) $q['bytes']);
    break;
  default:
    header('Content-Type: application/json');
    echo json_encode(['path' => $path]);
}
)PHP");
}

}  // namespace tarvo::testing
