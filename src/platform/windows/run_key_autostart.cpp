/*
 * Keeps a per-user Run key value that starts the program with the user's session. value_name picks
 * the value's name and command_line builds the quoted line it holds; enable writes that line and
 * deletes the matching StartupApproved value, disable deletes both, and is_enabled reads the value
 * back. is_enabled compares only the program part of the stored line with executable_, ignoring
 * case, and then checks the StartupApproved switch. Key closes each opened registry key when it
 * leaves scope, and every error message names the Run key by its full HKCU path.
 */
#include "platform/windows/run_key_autostart.h"

#include <windows.h>

#include <string_view>

#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {

namespace {

// Used only in error messages; the registry calls use kRunKeyPath under HKEY_CURRENT_USER.
const std::string kRunKeyText = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Any UTF-16 unit below 0x20 or equal to 0x7F counts, so tabs and line breaks are refused too.
bool has_control(std::wstring_view s) {
  for (wchar_t c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The program a command line starts: its first part, unquoted. The program
// part never holds escapes: a quote ends it.
std::wstring program_of(std::wstring_view line) {
  // Leading blanks are skipped: `  "C:\A B\t.exe" --tray` gives `C:\A B\t.exe`, `t.exe -x` gives
  // `t.exe`, a missing closing quote takes the rest of the line, and an all-blank line gives an
  // empty string.
  std::size_t i = line.find_first_not_of(L" \t");
  if (i == std::wstring_view::npos) return {};
  if (line[i] == L'"') {
    std::size_t end = line.find(L'"', i + 1);
    return std::wstring(line.substr(i + 1, end == std::wstring_view::npos ? std::wstring_view::npos : end - i - 1));
  }
  std::size_t end = line.find_first_of(L" \t", i);
  return std::wstring(line.substr(i, end == std::wstring_view::npos ? std::wstring_view::npos : end - i));
}

// Ordinal comparison that ignores case, so "C:\App\T.exe" equals "c:\app\t.EXE"; the paths are
// compared as text, with no normalization.
bool same_file_name(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Owns at most one HKEY: out() hands its address to the Reg* open calls, and the destructor closes
// it. It cannot be copied, so the key is closed exactly once.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_) ::RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Reads a string value; nullopt when the key or the value does not exist.
Result<std::optional<std::wstring>> read_string(const wchar_t* key_path, const std::wstring& name) {
  Key key;
  LSTATUS s = ::RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_QUERY_VALUE, key.out());
  if (s == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>{};
  if (s != ERROR_SUCCESS) return err("the start entry could not be read: " + kRunKeyText + ": " + win::error_text(s));
  // The first query learns the type and the byte size and the second reads the data.
  // ERROR_MORE_DATA means the value grew in between, and the loop starts over.
  for (;;) {
    DWORD type = 0, bytes = 0;
    s = ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes);
    if (s == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>{};
    if (s != ERROR_SUCCESS) return err("the start entry could not be read: " + kRunKeyText + ": " + win::error_text(s));
    // A value of another type counts as present but empty; program_of then yields an empty name,
    // which never matches a non-empty executable path.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::optional<std::wstring>(std::wstring());
    // One character more than the stored size, so a value saved without a terminating NUL still
    // fits.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    s = ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    if (s == ERROR_MORE_DATA) continue;  // grew in between
    if (s != ERROR_SUCCESS) return err("the start entry could not be read: " + kRunKeyText + ": " + win::error_text(s));
    // `size` now holds the bytes actually read; trailing NULs are dropped, so "x" stored as 4
    // bytes becomes the one-character "x".
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return std::optional<std::wstring>(std::move(value));
  }
}

// True when the user switched the entry off in the start-up apps list: the
// first byte of its StartupApproved value is odd (2 is on, 3 is off).
bool switched_off(const std::wstring& name) {
  // A missing key, a missing value or a value of another type all count as switched on.
  Key key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kStartupApprovedRunKeyPath, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
    return false;
  BYTE data[12] = {};
  DWORD type = 0, size = sizeof data;
  LSTATUS s = ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data, &size);
  return (s == ERROR_SUCCESS || s == ERROR_MORE_DATA) && type == REG_BINARY && size > 0 && (data[0] & 1) != 0;
}

// Forgets the user's on/off choice, which leaves the entry on.
void forget_choice(const std::wstring& name) {
  Key key;
  // Failures are ignored: a missing key or value means there is no choice to forget.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kStartupApprovedRunKeyPath, 0, KEY_SET_VALUE, key.out()) == ERROR_SUCCESS)
    ::RegDeleteValueW(key.get(), name.c_str());
}

}  // namespace

RunKeyAutostart::RunKeyAutostart(std::string identifier, std::string name, std::string executable,
                                 std::vector<std::string> args)
    : identifier_(std::move(identifier)),
      name_(std::move(name)),
      executable_(std::move(executable)),
      args_(std::move(args)) {}

Result<std::wstring> RunKeyAutostart::value_name() const {
  // Example: an empty name_ with identifier_ "tarvo" names the value "tarvo".
  const std::string& name = name_.empty() ? identifier_ : name_;
  auto wide = win::to_wide(name);
  // A value name is at most 16,383 characters and can't hold a zero.
  if (!wide || wide->empty() || wide->size() > 16383 || wide->find(L'\0') != std::wstring::npos || has_control(*wide))
    return err("the start entry needs a valid application name");
  return std::move(*wide);
}

// The result is the executable path in double quotes, then a space and win::quote_argument's form
// of each argument; a path or argument that cannot be converted fails with its own message.
Result<std::wstring> RunKeyAutostart::command_line() const {
  if (executable_.empty()) return err("start with the session cannot be enabled: this program's file is unknown");
  auto exe = win::to_wide(executable_);
  // The path is always quoted and can't hold a quote of its own.
  if (!exe || has_control(*exe) || exe->find(L'"') != std::wstring::npos)
    return err("start with the session cannot be enabled: the program's path is unusable");
  std::wstring line = L"\"" + *exe + L"\"";
  for (const auto& arg : args_) {
    auto wide = win::to_wide(arg);
    if (!wide || has_control(*wide))
      return err("start with the session cannot be enabled: a launch argument is unusable");
    line += L' ';
    line += win::quote_argument(std::wstring_view(*wide));
  }
  return line;
}

Result<void> RunKeyAutostart::enable() {
  // The command line is checked before the name, so an unusable path is reported even when the
  // name is also bad.
  TRY(line, command_line());
  TRY(name, value_name());
  Key key;
  // Creates the Run key if it does not exist yet.
  LSTATUS s =
      ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr);
  if (s == ERROR_SUCCESS) {
    // The byte count includes the terminating NUL.
    DWORD bytes = static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t));
    s = ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()), bytes);
  }
  if (s != ERROR_SUCCESS)
    return err("the start entry could not be written: " + kRunKeyText + ": " + win::error_text(s));
  // Runs only after a successful write, so a user's earlier "off" no longer hides the new entry.
  forget_choice(name);
  return {};
}

Result<void> RunKeyAutostart::disable() {
  TRY(name, value_name());
  Key key;
  LSTATUS s = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_SET_VALUE, key.out());
  // A missing Run key or a missing value both leave `s` as ERROR_FILE_NOT_FOUND, which counts as
  // already disabled.
  if (s == ERROR_SUCCESS) s = ::RegDeleteValueW(key.get(), name.c_str());
  if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
    return err("the start entry could not be removed: " + kRunKeyText + ": " + win::error_text(s));
  forget_choice(name);
  return {};
}

// Only the program is compared, not the arguments, so an entry holding other arguments for the
// same executable still counts as enabled.
Result<bool> RunKeyAutostart::is_enabled() {
  TRY(name, value_name());
  TRY(value, read_string(kRunKeyPath, name));
  if (!value || executable_.empty()) return false;
  auto exe = win::to_wide(executable_);
  if (!exe) return false;
  return same_file_name(program_of(*value), *exe) && !switched_off(name);
}

}  // namespace tarvo::platform
