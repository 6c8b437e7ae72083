#include "host/daily_backup.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include "host/php.h"
#include "platform/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Opens the live database named by DB_DATABASE, waits up to 30 s for its
// locks and writes a compacted, consistent copy to the file named by the
// first argument.
constexpr const char* kCopyScript =
    "$db = new PDO('sqlite:' . getenv('DB_DATABASE')); $db->exec('PRAGMA busy_timeout = 30000'); "
    "$db->exec('VACUUM INTO ' . $db->quote($argv[1]));";

constexpr const char* kCopyPrefix = "tarvo-";
constexpr const char* kCopySuffix = ".sqlite";
constexpr const char* kPartSuffix = ".part";
constexpr std::size_t kKeptCopies = 7;

std::mutex& backup_mutex() {
  static std::mutex m;
  return m;
}

// One short line on standard error; control characters of names are
// replaced so a line stays one line.
void log_line(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  std::fprintf(stderr, "gym server backup: %s\n", line.c_str());
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The names of `dir` that are valid UTF-8, start with "tarvo-" and end with
// `suffix`, as full paths.
std::vector<fs::path> named_entries(const fs::path& dir, const std::string& suffix) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = path_to_utf8(it->path().filename());
    if (utf8_lossy(name) != name) continue;
    if (name.rfind(kCopyPrefix, 0) == 0 && ends_with(name, suffix)) found.push_back(it->path());
  }
  return found;
}

// Replaces `target` with `text` through a ".part" file, so a reader never
// sees it half-written.
Result<void> write_replacing(const fs::path& target, const std::string& text) {
  fs::path part = target;
  part += kPartSuffix;
  {
    auto out = platform::files::create_file(part);
    if (!out) return err(path_to_utf8(part) + ": " + out.error());
    if (auto written = out->write_all(text.data(), text.size()); !written) {
      out->close();
      std::error_code ignored;
      fs::remove(part, ignored);
      return err(path_to_utf8(part) + ": " + written.error());
    }
  }
  if (auto moved = platform::files::replace(part, target); !moved) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return err(path_to_utf8(target) + ": " + moved.error());
  }
  return {};
}

// The database copy: PHP writes `target`.part, which becomes `target` once
// it is complete and synced; on any failure the part is removed and an
// earlier copy of the same name stays as it was.
Result<void> copy_database(const ServerPaths& paths, const fs::path& target) {
  fs::path part = target;
  part += kPartSuffix;
  std::error_code ignored;
  auto fail = [&](std::string text) -> Result<void> {
    fs::remove(part, ignored);
    return err(std::move(text));
  };
  if (auto copied = run_php_to_completion(paths, {"-r", kCopyScript, "--", path_to_utf8(part)}, paths.api_dir); !copied)
    return fail("database copy: " + copied.error());
  if (auto synced = platform::files::flush_file(part); !synced)
    return fail("database copy: " + path_to_utf8(part) + ": " + synced.error());
  if (auto moved = platform::files::replace(part, target); !moved)
    return fail("database copy: " + path_to_utf8(target) + ": " + moved.error());
  return {};
}

// What mirroring left undone: how many stored files could not be copied.
struct MirrorFailures {
  std::size_t count = 0;
  std::string first;  // the first one's relative path and reason
};

void mirror_file(const fs::path& source, const fs::path& source_root, const fs::path& destination_root,
                 MirrorFailures& failures) {
  const fs::path relative = source.lexically_relative(source_root);
  const fs::path destination = destination_root / relative;
  std::error_code source_ec, destination_ec;
  const auto source_size = fs::file_size(source, source_ec);
  const auto destination_size = fs::file_size(destination, destination_ec);
  if (!source_ec && !destination_ec && source_size == destination_size) return;

  std::error_code ec;
  fs::create_directories(destination.parent_path(), ec);
  if (!ec && !fs::is_directory(destination.parent_path(), ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    log_line("could not mirror stored file " + path_to_utf8(relative) + ": " + ec.message());
    if (failures.count++ == 0) failures.first = path_to_utf8(relative) + ": " + ec.message();
  }
}

// Depth first over `source_root`; folders that can't be listed are skipped,
// symbolic links are mirrored as the files they point to. A file that can't
// be copied does not stop the others; it is counted in the result.
MirrorFailures mirror_stored_files(const fs::path& source_root, const fs::path& destination_root) {
  MirrorFailures failures;
  std::vector<fs::path> folders{source_root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code type_ec;
      const fs::file_status status = it->symlink_status(type_ec);
      if (!type_ec && fs::is_directory(status)) {
        folders.push_back(it->path());
        continue;
      }
      mirror_file(it->path(), source_root, destination_root, failures);
    }
  }
  return failures;
}

void keep_newest_copies(const fs::path& dir) {
  std::vector<fs::path> copies = named_entries(dir, kCopySuffix);
  if (copies.size() <= kKeptCopies) return;
  std::sort(copies.begin(), copies.end());
  for (std::size_t i = 0; i < copies.size() - kKeptCopies; ++i) {
    std::error_code ignored;
    fs::remove(copies[i], ignored);
  }
}

}  // namespace

std::string today_marker(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  if (now < system_clock::time_point{}) return "1970-01-01";
  const year_month_day date{floor<days>(now)};
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

std::string today_marker() { return today_marker(std::chrono::system_clock::now()); }

Result<void> backup_task(const ServerPaths& paths, const std::string& today) {
  if (!paths.backups_dir) return err("no backups folder");
  const fs::path& dir = *paths.backups_dir;
  std::unique_lock alone(backup_mutex(), std::try_to_lock);
  if (!alone) return err("another backup is running");

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return err(path_to_utf8(dir) + ": " + ec.message());

  // Left by a backup that was killed or crashed while PHP was copying.
  for (const fs::path& part : named_entries(dir, std::string(kCopySuffix) + kPartSuffix)) {
    std::error_code ignored;
    fs::remove(part, ignored);
  }

  TRY_VOID(copy_database(paths, dir / (kCopyPrefix + today + kCopySuffix)));
  const MirrorFailures failures = mirror_stored_files(paths.data_dir / "storage" / "app", dir / "files");
  keep_newest_copies(dir);
  // The day's backup is complete only with every stored file in the mirror;
  // without the marker the supervisor tries it again later.
  if (failures.count > 0)
    return err("stored files: " + std::to_string(failures.count) + " could not be mirrored (first " + failures.first +
               ")");
  return write_replacing(paths.data_dir / "last-backup", today);
}

}  // namespace tarvo
