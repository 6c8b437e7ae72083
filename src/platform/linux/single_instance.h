// One running copy per user and identifier: a lock file held with flock is
// the guard, and a Unix socket beside it carries the hand-over of a second
// launch (its arguments and working folder) to the running copy.
//
// Files: "<dir>/<identifier>.lock" and "<dir>/<identifier>.sock". The copy
// holding the lock binds the socket (owner-only) at once and answers from
// serve() on; until then a later copy's connection waits in the backlog.
// Hand-over: the later copy sends one JSON line {"args": [...], "cwd": "..."}
// and the running copy answers the line "ok" once its callback has run.
#pragma once

#include <chrono>
#include <string>

#include "platform/single_instance.h"

namespace tarvo::platform {

// How long a later copy waits for the running copy to take its hand-over.
inline constexpr std::chrono::milliseconds kHandOverWait{10000};

// The folder holding the guard and socket: $XDG_RUNTIME_DIR when it names a
// folder, else the private per-user folder "/tmp/tarvo-<uid>" (made 0700 on
// claim; refused when it is not a folder owned by this user).
std::string single_instance_dir();

// Claims the guard for `identifier`. A later copy hands `self` over, waiting
// at most `wait` for the answer, and gets `handed_over`; when nobody listens
// or answers it gets `no_listener`. When the guard can't be made at all (no
// usable folder or lock file) the result is `first` without a guard, so the
// program runs unguarded rather than not at all.
Claim claim_single_instance(const std::string& identifier, const HandOver& self,
                            std::chrono::milliseconds wait = kHandOverWait);
// With this process's arguments (without the program path) and folder.
Claim claim_single_instance(const std::string& identifier);

}  // namespace tarvo::platform
