#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tarvo::platform {

namespace fs = std::filesystem;

namespace {

Result<fs::path> home() {
  const char* h = std::getenv("HOME");
  if (!h || !*h) return err("HOME is not set");
  return fs::path(h);
}

// An XDG base folder: the variable when it holds an absolute path, else
// HOME/<fallback>.
Result<fs::path> xdg(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  if (v && *v == '/') return fs::path(v);
  TRY(h, home());
  return h / fallback;
}

}  // namespace

Result<fs::path> app_data_dir(const std::string& identifier) {
  TRY(base, xdg("XDG_DATA_HOME", ".local/share"));
  return base / identifier;
}

Result<fs::path> documents_dir() {
  // XDG_DOCUMENTS_DIR, when exported; else HOME/Documents.
  const char* v = std::getenv("XDG_DOCUMENTS_DIR");
  if (v && *v == '/') return fs::path(v);
  TRY(h, home());
  return h / "Documents";
}

Result<fs::path> current_exe() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return err("current executable: " + ec.message());
  return p;
}

}  // namespace tarvo::platform
