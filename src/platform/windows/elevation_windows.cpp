// The elevated runner on Windows: ShellExecuteExW with the "runas" verb (the
// UAC prompt), the command hidden, waited for with a time limit. A refused
// prompt is ERROR_CANCELLED, told apart from the command's own exit code.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/elevation.h"
#include "platform/windows/command_line.h"
#include "platform/windows/elevation_windows.h"
#include "platform/windows/wide_text.h"
#include "util/powershell.h"

namespace tarvo::platform {
namespace winrun {
namespace {

// An elevated fix or firewall change waits at most this long once the
// prompt was answered; the prompt itself is not timed (ShellExecuteExW
// returns only after it).
constexpr DWORD kElevatedLimitMs = 5 * 60 * 1000;

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = nullptr;
  }
};

std::string base64(std::string_view bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// COM for the shell's part of ShellExecuteExW, for the length of one call.
struct ComScope {
  bool owned = false;
  ComScope() {
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    owned = hr == S_OK || hr == S_FALSE;
  }
  ~ComScope() {
    if (owned) ::CoUninitialize();
  }
};

}  // namespace

std::string quote_argument(std::string_view arg) { return win::quote_argument(arg); }

std::string join_arguments(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += quote_argument(a);
  }
  return out;
}

std::vector<std::string> powershell_argv(std::string_view script) {
  return {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy",       "Bypass",
          "-WindowStyle",   "Hidden",     "-EncodedCommand", encode_powershell(script)};
}

std::string ps_data(std::string_view variable, std::string_view value) {
  return "$" + std::string(variable) + " = [Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('" +
         base64(value) + "'))";
}

ShellCommand shell_command(const std::vector<std::string>& argv) {
  ShellCommand c;
  if (argv.empty()) return c;
  c.file = win::to_wide_lossy(argv[0]);
  c.parameters = win::to_wide_lossy(join_arguments(std::vector<std::string>(argv.begin() + 1, argv.end())));
  return c;
}

Result<Captured> run_hidden(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  if (argv.empty()) return err("nothing to run");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_raw = nullptr, write_raw = nullptr;
  if (!::CreatePipe(&read_raw, &write_raw, &inherit, 0)) return err(win::error_text(::GetLastError()));
  Handle out_r(read_raw), out_w(write_raw);
  ::SetHandleInformation(out_r.h, HANDLE_FLAG_INHERIT, 0);
  Handle null_in(
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  if (null_in.h == INVALID_HANDLE_VALUE) return err(win::error_text(::GetLastError()));

  // Only these two handles are inherited, so that a helper started at the
  // same time by another thread can't hold this pipe open.
  HANDLE inherited[2] = {null_in.h, out_w.h};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attr_storage(size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
  if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &size)) return err(win::error_text(::GetLastError()));
  ::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                              nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = null_in.h;
  si.StartupInfo.hStdOutput = out_w.h;
  si.StartupInfo.hStdError = out_w.h;
  si.lpAttributeList = attrs;
  std::wstring command_line = win::to_wide_lossy(join_arguments(argv));
  PROCESS_INFORMATION pi{};
  BOOL started = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                  nullptr, &si.StartupInfo, &pi);
  DWORD start_error = ::GetLastError();
  ::DeleteProcThreadAttributeList(attrs);
  if (!started) return err(argv[0] + ": " + win::error_text(start_error));
  Handle process(pi.hProcess), thread(pi.hThread);
  out_w.reset();
  null_in.reset();

  Captured result;
  auto drain = [&] {
    char buf[4096];
    DWORD avail = 0;
    while (::PeekNamedPipe(out_r.h, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
      DWORD got = 0;
      if (!::ReadFile(out_r.h, buf, avail < sizeof buf ? avail : sizeof buf, &got, nullptr) || got == 0) break;
      result.out.append(buf, got);
    }
  };
  // Polled rather than read to its end: a grandchild may keep the pipe open
  // after the helper itself ended.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    drain();
    if (::WaitForSingleObject(process.h, 10) == WAIT_OBJECT_0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::TerminateProcess(process.h, 1);
      ::WaitForSingleObject(process.h, 1000);
      break;
    }
  }
  drain();
  DWORD code = 1;
  ::GetExitCodeProcess(process.h, &code);
  result.code = static_cast<int>(code);
  return result;
}

}  // namespace winrun

Result<ElevatedExit> run_elevated_with(std::string_view prompt, const std::vector<std::string>& argv) {
  if (argv.empty()) return err("nothing to run");
  if (prompt.empty()) {
    TRY(run, winrun::run_hidden(argv, std::chrono::milliseconds(winrun::kElevatedLimitMs)));
    if (run.timed_out) return err(argv[0] + ": timed out");
    return ElevatedExit::exited(run.code);
  }
  auto command = winrun::shell_command(argv);
  std::wstring verb = win::to_wide_lossy(prompt);
  winrun::ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // SEE_MASK_FLAG_NO_UI keeps the shell's error boxes away (a failure is
  // reported as a text); the consent prompt is not affected by it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  // The prompt comes to the front only when it has one of our windows as its
  // owner; without one it merely flashes in the taskbar.
  if (HWND front = ::GetForegroundWindow()) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(front, &owner);
    if (owner == ::GetCurrentProcessId()) info.hwnd = front;
  }
  info.lpVerb = verb.c_str();
  info.lpFile = command.file.c_str();
  info.lpParameters = command.parameters.c_str();
  info.nShow = SW_HIDE;
  if (!::ShellExecuteExW(&info)) {
    DWORD code = ::GetLastError();
    if (code == ERROR_CANCELLED) return ElevatedExit::refused();
    return err(argv[0] + ": " + win::error_text(code));
  }
  if (!info.hProcess) return err(argv[0] + ": no process was started");
  winrun::Handle process(info.hProcess);
  if (::WaitForSingleObject(process.h, winrun::kElevatedLimitMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.h, 1);
    return err(argv[0] + ": timed out");
  }
  DWORD code = 1;
  if (!::GetExitCodeProcess(process.h, &code)) return err(argv[0] + ": " + win::error_text(::GetLastError()));
  return ElevatedExit::exited(static_cast<int>(code));
}

Result<ElevatedExit> run_elevated(const std::vector<std::string>& argv) { return run_elevated_with("runas", argv); }

}  // namespace tarvo::platform
