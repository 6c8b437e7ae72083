/*
 * Linux answers to the platform's system queries: the process id, the machine architecture, path
 * and file-name conventions, running a body on a thread with a chosen stack size, and handing
 * freed heap memory back to the system.
 */
#include "platform/system.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

namespace tarvo::platform {

ProcessId current_process_id() { return static_cast<ProcessId>(::getpid()); }

// The kernel's own name for the machine ("x86_64", "aarch64"), which is how
// the update packages are named.
std::string machine_arch() {
  struct utsname name;
  // When uname fails, the name falls back to "x86_64".
  return ::uname(&name) == 0 ? std::string(name.machine) : std::string("x86_64");
}

char path_list_separator() { return ':'; }

std::string executable_name(std::string_view name) { return std::string(name); }

bool file_names_ignore_case() { return false; }

// Runs body on a new thread whose stack is stack_bytes and blocks until it ends. Because the join
// waits, the caller's body outlives the thread, so passing its address is enough.
Result<void> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return err(std::string("pthread_attr_init: ") + std::strerror(e));
  if (int e = pthread_attr_setstacksize(&attr, stack_bytes); e != 0) {
    pthread_attr_destroy(&attr);
    return err(std::string("pthread_attr_setstacksize: ") + std::strerror(e));
  }
  auto start = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  pthread_t thread;
  int e = pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (e != 0) return err(std::string("pthread_create: ") + std::strerror(e));
  pthread_join(thread, nullptr);
  return {};
}

// Only glibc has malloc_trim; with any other C library this does nothing.
void release_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace tarvo::platform
