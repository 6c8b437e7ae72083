// The kill-on-close helper: a process forked from the program once, which
// starts the program's children on request, reports their ends, kills a
// child's whole tree on request, and kills everything below itself when the
// program's end of the lifeline socket closes.
//
// Wire (a stream socket; all integers in host order):
//   program -> helper: Request, then `length` payload bytes. A spawn carries
//     three descriptors (stdin, stdout, stderr) as SCM_RIGHTS with the
//     Request, and a payload of: u32 argc, u32 envc, then NUL-terminated
//     texts: program, working folder (empty: unchanged), argc arguments
//     (argument 0 first), envc "NAME=value" entries.
//   helper -> program: Reply records. kSpawned answers a spawn (pid, or
//     value = errno when it failed); kExited reports a started child's end
//     (value = the wait status). A child's kSpawned always precedes its
//     kExited.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::platform::job {

enum RequestType : std::uint32_t { kSpawn = 1, kKillTree = 2 };
enum ReplyType : std::uint32_t { kSpawned = 1, kExited = 2 };

struct Request {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t id;
  std::int64_t pid;  // kKillTree: the child
  std::uint64_t length;
};

struct Reply {
  std::uint32_t type;
  std::uint32_t reserved;
  std::uint64_t id;
  std::int64_t pid;
  std::int64_t value;
};

inline constexpr std::size_t kMaxPayload = 1u << 20;

// The helper's body, run in the freshly forked child with its end of the
// socket. Uses system calls only (the parent is multi-threaded). Never
// returns.
[[noreturn]] void helper_main(int socket_fd);

}  // namespace tarvo::platform::job
