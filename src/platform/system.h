// Small facts of the operating system that the modules need by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tarvo::platform {

// A process id, whatever the system's own type is.
using ProcessId = std::int64_t;

ProcessId current_process_id();

// The machine's architecture as update packages name it: "x86_64",
// "aarch64", "x86".
std::string machine_arch();

// What separates the folders of PATH: ':' or ';'.
char path_list_separator();

// A program's file name from its name: "php" stays "php", or becomes
// "php.exe" where programs carry the suffix.
std::string executable_name(std::string_view name);

// True on the system whose file names ignore letter case.
bool file_names_ignore_case();

// Runs `body` on a new thread whose stack is `stack_bytes` large and waits
// for it to end: for work that needs more stack than the system gives the
// main thread by default. An error when the thread can't be made. `body`
// must not throw.
Result<void> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

// Hands memory the allocator keeps free back to the system, after a burst of
// large allocations. Does nothing where the allocator does that by itself.
void release_free_memory();

}  // namespace tarvo::platform
