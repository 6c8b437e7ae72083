/*
 * Builds and runs the gym server's PHP processes. php_command is the common base (program, working
 * folder, environment, leading -d options); run_php_to_completion adds arguments, pipes both
 * output streams and waits, run_artisan wraps it for artisan in api/, and php_server_command
 * starts one built-in web server worker. relative_path names the framework cache files relative to
 * api/, and last_chars cuts a failure's output to its tail.
 */
#include "host/php.h"

#include "util/file.h"
#include "util/path_text.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Empty or all-whitespace input gives an empty string; otherwise the text between the first and
// last non-whitespace characters.
std::string trim(std::string s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Counted in code points by last_chars, not in bytes.
constexpr std::size_t kFailureTail = 1500;

}  // namespace

// Example: from "/x/api" to "/x/data/cache" gives components "/","x","api" and
// "/","x","data","cache"; two are common, so the result is "../data/cache". Equal paths give an
// empty path.
std::optional<fs::path> relative_path(const fs::path& from, const fs::path& to) {
  std::vector<fs::path> a(from.begin(), from.end()), b(to.begin(), to.end());
  // A trailing separator yields an empty last component; it names nothing.
  if (!a.empty() && a.back().empty()) a.pop_back();
  if (!b.empty() && b.back().empty()) b.pop_back();
  // Two relative paths with different first names also give none, even though a ".." path could
  // join them.
  if (a.empty() || b.empty() || a.front() != b.front()) return std::nullopt;
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  fs::path out;
  // One ".." for each component of `from` past the common part; when `from` is a prefix of `to`,
  // none.
  for (std::size_t i = common; i < a.size(); ++i) out /= "..";
  for (std::size_t i = common; i < b.size(); ++i) out /= b[i];
  return out;
}

platform::ProcessSpec php_command(const ServerPaths& paths, const fs::path& cwd) {
  platform::ProcessSpec spec;
  spec.program = paths.php_exe;
  spec.cwd = cwd;
  // PHP otherwise reads extra .ini files from the folder this variable names, so the inherited
  // environment could change the server's settings.
  spec.env_remove("PHP_INI_SCAN_DIR");

  // PHPRC points PHP at the php.ini beside the executable.
  const fs::path php_dir = paths.php_exe.parent_path();
  // A missing app.key gives an empty APP_KEY; surrounding whitespace and the trailing newline are
  // dropped.
  std::string key = trim(read_whole_file(paths.data_dir / "app.key").value_or(std::string()));
  spec.env("PHPRC", path_to_utf8(php_dir))
      .env("APP_NAME", "Tarvo")
      .env("APP_ENV", "production")
      .env("APP_DEBUG", "false")
      .env("APP_KEY", key)
      .env("APP_URL", "http://127.0.0.1:47620")
      .env("APP_TIMEZONE", "Africa/Algiers")
      .env("LOG_CHANNEL", "daily")
      .env("LOG_LEVEL", "warning")
      .env("DB_CONNECTION", "sqlite")
      .env("DB_DATABASE", path_to_utf8(paths.data_dir / "tarvo.sqlite"))
      .env("DB_FOREIGN_KEYS", "true")
      .env("DB_BUSY_TIMEOUT", "15000")
      .env("DB_JOURNAL_MODE", "wal")
      .env("DB_SYNCHRONOUS", "normal")
      .env("DB_TRANSACTION_MODE", "IMMEDIATE")
      .env("SESSION_DRIVER", "file")
      .env("CACHE_STORE", "file")
      .env("QUEUE_CONNECTION", "database")
      .env("FILESYSTEM_DISK", "local")
      .env("BROADCAST_CONNECTION", "log")
      .env("MAIL_MAILER", "log")
      .env("LARAVEL_STORAGE_PATH", path_to_utf8(paths.data_dir / "storage"))
      .env("TRUSTED_PROXIES", "127.0.0.1")
      .env("SANCTUM_STATEFUL_DOMAINS", kNoStatefulDomain)
      .env("TARVO_GYM_PC", "1");
  // Without a secret the variable is not set at all, rather than set to an empty value.
  if (!paths.gateway_secret.empty()) spec.env("TARVO_GATEWAY_SECRET", paths.gateway_secret);

  // The framework's cache files in data/cache, named relative to api/ (the
  // framework resolves relative cache paths from its base folder).
  if (auto rel = relative_path(paths.api_dir, paths.data_dir / "cache")) {
    spec.env("APP_PACKAGES_CACHE", path_to_utf8(*rel / "packages.php"))
        .env("APP_SERVICES_CACHE", path_to_utf8(*rel / "services.php"))
        .env("APP_CONFIG_CACHE", path_to_utf8(*rel / "config.php"))
        .env("APP_ROUTES_CACHE", path_to_utf8(*rel / "routes-v7.php"))
        .env("APP_EVENTS_CACHE", path_to_utf8(*rel / "events.php"));
  }

  // An executable given without a folder has an empty parent; "." makes the options name folders
  // under the working folder.
  const fs::path folder = php_dir.empty() ? fs::path(".") : php_dir;
  spec.arg("-dextension_dir=" + path_to_utf8(folder / "ext"))
      .arg("-dcurl.cainfo=" + path_to_utf8(folder / "cacert.pem"))
      .arg("-dopenssl.cafile=" + path_to_utf8(folder / "cacert.pem"));
  return spec;
}

// Example: "aé" is bytes 61 C3 A9; with n = 1, i goes 3 → 2, steps back over the continuation byte
// to 1, and the result is "é". With n at least the character count, the whole text is returned.
std::string last_chars(const std::string& text, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = text.size();
  while (i > 0 && count < n) {
    --i;
    // Step back over continuation bytes to the start of the character.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    ++count;
  }
  return text.substr(i);
}

Result<std::string> run_php_to_completion(const ServerPaths& paths, const std::vector<std::string>& args,
                                          const fs::path& cwd) {
  platform::ProcessSpec spec = php_command(paths, cwd);
  for (const auto& a : args) spec.arg(a);
  spec.out = platform::Stdio::piped;
  spec.err = platform::Stdio::piped;
  TRY(child, platform::spawn_in_job(spec));
  // Both streams are read to their end before the wait, so a child that fills a pipe is never left
  // blocked while this thread waits for it to exit.
  auto output = platform::read_child_output(child);
  platform::ExitStatus status = child.wait();
  // Checked after the wait, so the child has been reaped even when reading its output failed; a
  // read error takes precedence over the exit status.
  if (!output) return std::move(output).take_error();
  // Standard output and then standard error, concatenated rather than interleaved.
  std::string text = utf8_lossy(output->first) + utf8_lossy(output->second);
  if (status.success()) return text;
  // Only the tail is kept, so a long failing run still yields a bounded error text.
  return err(last_chars(text, kFailureTail));
}

Result<std::string> run_artisan(const ServerPaths& paths, std::vector<std::string> args) {
  args.insert(args.begin(), "artisan");
  args.push_back("--no-interaction");
  return run_php_to_completion(paths, args, paths.api_dir);
}

// The worker runs from public/, serves public/ as document root and routes every request through
// the framework's server.php script.
Result<platform::Child> php_server_command(const ServerPaths& paths, std::uint16_t port) {
  const fs::path pub = paths.api_dir / "public";
  platform::ProcessSpec spec = php_command(paths, pub);
  spec.arg("-S")
      .arg("127.0.0.1:" + std::to_string(port))
      .arg("-t")
      .arg(path_to_utf8(pub))
      .arg(path_to_utf8(paths.api_dir / "vendor/laravel/framework/src/Illuminate/Foundation/resources/server.php"));
  return platform::spawn_in_job(spec);
}

}  // namespace tarvo
