// Durable writes and safe opening on Windows: file handles, FlushFileBuffers,
// MoveFileExW with write-through, and a walk that opens every folder itself
// (holding it, so it cannot be swapped for a junction while the walk goes on)
// and refuses any reparse point.
#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <random>
#include <vector>

#include "util/path_text.h"

namespace tarvo::platform::files {
namespace fs = std::filesystem;

namespace {

HANDLE handle_of(File::Handle h) { return reinterpret_cast<HANDLE>(h); }
File::Handle to_handle(HANDLE h) { return reinterpret_cast<File::Handle>(h); }

std::string win_error(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L'.')) --n;
    int len = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(len));
    ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), len, nullptr, nullptr);
  }
  if (buffer) ::LocalFree(buffer);
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

std::string last_error_text() { return win_error(::GetLastError()); }

// A name no other writer picks: the process id, a counter and a random number.
std::wstring unique_suffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L"-" +
         std::to_wstring(gen() & 0xffffff);
}

// One part of a relative path that names exactly one entry of a folder:
// nothing Windows would rewrite (trailing dots or spaces), read as another
// separator, a drive, a stream, or a wildcard.
bool plain_part(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return false;
  if (part.back() == '.' || part.back() == ' ') return false;
  for (char c : part) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20) return false;
    switch (c) {
      case '\\':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|': return false;
      default: break;
    }
  }
  return true;
}

bool split_parts(const std::string& relative, std::vector<std::string>& parts) {
  if (relative.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = relative.find('/', start);
    std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!plain_part(part)) return false;
    parts.push_back(std::move(part));
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

struct Handles {
  std::vector<HANDLE> held;
  ~Handles() {
    for (HANDLE h : held) ::CloseHandle(h);
  }
};

}  // namespace

void File::close() {
  if (h_ != kInvalid) {
    ::CloseHandle(handle_of(h_));
    h_ = kInvalid;
  }
}

Result<std::size_t> File::read(void* data, std::size_t size) {
  DWORD want = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
  DWORD got = 0;
  if (!::ReadFile(handle_of(h_), data, want, &got, nullptr)) {
    DWORD e = ::GetLastError();
    if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return std::size_t{0};
    return err(win_error(e));
  }
  return static_cast<std::size_t>(got);
}

Result<std::size_t> File::read_at(std::uint64_t offset, void* data, std::size_t size) {
  // A read with an offset moves the position of a synchronous handle; it is
  // put back afterwards.
  LARGE_INTEGER zero{}, position{};
  if (!::SetFilePointerEx(handle_of(h_), zero, &position, FILE_CURRENT)) return err(last_error_text());
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD want = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
  DWORD got = 0;
  BOOL ok = ::ReadFile(handle_of(h_), data, want, &got, &at);
  DWORD e = ok ? 0 : ::GetLastError();
  ::SetFilePointerEx(handle_of(h_), position, nullptr, FILE_BEGIN);
  if (!ok) {
    if (e == ERROR_HANDLE_EOF) return std::size_t{0};
    return err(win_error(e));
  }
  return static_cast<std::size_t>(got);
}

Result<void> File::write_all(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    DWORD done = 0;
    if (!::WriteFile(handle_of(h_), p, chunk, &done, nullptr)) return err(last_error_text());
    if (done == 0) return err("nothing was written");
    p += done;
    size -= done;
  }
  return {};
}

Result<std::uint64_t> File::size() const {
  LARGE_INTEGER s{};
  if (!::GetFileSizeEx(handle_of(h_), &s)) return err(last_error_text());
  return static_cast<std::uint64_t>(s.QuadPart);
}

Result<void> File::flush() {
  if (!::FlushFileBuffers(handle_of(h_))) return err(last_error_text());
  return {};
}

Result<File> create_file(const fs::path& path, unsigned mode) {
  (void)mode;  // Windows files carry no permission bits of this kind
  HANDLE h = ::CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(last_error_text());
  return File(to_handle(h));
}

Result<void> flush_file(const fs::path& path) {
  HANDLE h = ::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(last_error_text());
  File f(to_handle(h));
  return f.flush();
}

// NTFS keeps a folder's entries in its journal; a rename made with
// MOVEFILE_WRITE_THROUGH is already on the disk.
Result<void> flush_folder(const fs::path&) { return {}; }

Result<void> replace(const fs::path& from, const fs::path& to) {
  if (!::MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return err(last_error_text());
  return {};
}

Result<void> write_durably(const fs::path& target, std::string_view bytes, unsigned mode) {
  (void)mode;  // Windows files carry no permission bits of this kind
  std::wstring part;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    part = target.wstring() + L".part-" + unique_suffix();
    h = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return err(last_error_text());
  File f(to_handle(h));
  auto fail = [&](std::string text) -> Result<void> {
    f.close();
    ::DeleteFileW(part.c_str());
    return err(std::move(text));
  };
  if (auto w = f.write_all(bytes.data(), bytes.size()); !w) return fail(w.error());
  if (auto s = f.flush(); !s) return fail(s.error());
  f.close();
  if (!::MoveFileExW(part.c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::string text = last_error_text();
    ::DeleteFileW(part.c_str());
    return err(text);
  }
  return {};
}

Result<File> open_beneath(const fs::path& root, const std::string& relative) {
  std::vector<std::string> parts;
  if (!split_parts(relative, parts)) return err("not a path beneath the folder");
  // Each folder on the way is opened and held without FILE_SHARE_DELETE, so
  // it can be neither renamed nor replaced until the file is open.
  Handles folders;
  fs::path at = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= path_from_utf8(parts[i]);
    HANDLE d = ::CreateFileW(at.wstring().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (d == INVALID_HANDLE_VALUE) return err(last_error_text());
    folders.held.push_back(d);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(d, &info)) return err(last_error_text());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return err("a link on the way");
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return err("not a folder on the way");
  }
  at /= path_from_utf8(parts.back());
  HANDLE h = ::CreateFileW(at.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    // A folder cannot be opened as a file; say what it is.
    DWORD attributes = ::GetFileAttributesW(at.wstring().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return err("not a regular file");
    return err(win_error(e));
  }
  File f(to_handle(h));
  if (::GetFileType(h) != FILE_TYPE_DISK) return err("not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return err(last_error_text());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return err("not a regular file");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return err("not a regular file");
  // A hard link may name a file outside the folder.
  if (info.nNumberOfLinks != 1) return err("a file with more than one link");
  return f;
}

Result<File> anonymous_file(const fs::path& folder) {
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    std::wstring name = (folder / (L"tarvo-anon-" + unique_suffix() + L".tmp")).wstring();
    h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return err(last_error_text());
  return File(to_handle(h));
}

}  // namespace tarvo::platform::files
