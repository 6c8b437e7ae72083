// The user's folders from the shell's known folders, and this program's file
// from its module.
#include "platform/paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/windows/wide_text.h"

namespace tarvo::platform {

namespace fs = std::filesystem;

namespace {

// The folder as it is now, without creating it.
Result<fs::path> known_folder(REFKNOWNFOLDERID id, const char* what) {
  wchar_t* raw = nullptr;
  HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
  std::wstring path = SUCCEEDED(hr) && raw ? std::wstring(raw) : std::wstring();
  ::CoTaskMemFree(raw);
  if (FAILED(hr)) return err(std::string(what) + ": " + win::error_text(static_cast<DWORD>(hr)));
  if (path.empty()) return err(std::string(what) + ": the folder is unknown");
  return fs::path(path);
}

}  // namespace

Result<fs::path> app_data_dir(const std::string& identifier) {
  TRY(base, known_folder(FOLDERID_RoamingAppData, "application data folder"));
  auto name = win::to_wide(identifier);
  if (!name || name->empty()) return err("application data folder: the application identifier is unusable");
  return base / *name;
}

Result<fs::path> documents_dir() { return known_folder(FOLDERID_Documents, "documents folder"); }

Result<fs::path> current_exe() {
  // The module's path may be longer than MAX_PATH: grow until it fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return err("current executable: " + win::error_text(::GetLastError()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    if (buffer.size() >= 32768) return err("current executable: the path is too long");
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tarvo::platform
