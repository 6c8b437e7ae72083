#include "platform/system.h"

#include <windows.h>

namespace tarvo::platform {

ProcessId current_process_id() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

// The machine's own architecture, also for a 32-bit program on a 64-bit
// system, named as the update packages are.
std::string machine_arch() {
  SYSTEM_INFO info;
  ::GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64: return "aarch64";
    case PROCESSOR_ARCHITECTURE_AMD64:
    default: return "x86_64";
  }
}

char path_list_separator() { return ';'; }

// "php" becomes "php.exe"; a name that already ends in ".exe" (any case)
// stays as it is.
std::string executable_name(std::string_view name) {
  constexpr std::string_view suffix = ".exe";
  if (name.size() >= suffix.size()) {
    auto tail = name.substr(name.size() - suffix.size());
    bool same = true;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      char c = tail[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = same && c == suffix[i];
    }
    if (same) return std::string(name);
  }
  return std::string(name) + std::string(suffix);
}

bool file_names_ignore_case() { return true; }

Result<void> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  auto start = [](LPVOID p) -> DWORD {
    (*static_cast<const std::function<void()>*>(p))();
    return 0;
  };
  // The size is the reservation: the pages are committed as the stack grows.
  HANDLE thread = ::CreateThread(nullptr, stack_bytes, start, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return err("CreateThread failed (error " + std::to_string(::GetLastError()) + ")");
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

// The process heap gives large blocks back to the system when they are freed.
void release_free_memory() {}

}  // namespace tarvo::platform
