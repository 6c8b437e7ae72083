// One running copy per user and identifier: a named mutex
// "Local\<identifier>" is the guard, and a named pipe
// "\\.\pipe\<identifier>-<user SID>" carries the hand-over of a second
// launch (its arguments and working folder) to the running copy.
//
// The copy that creates the mutex creates the pipe at once (as its first
// instance, open to this user only) and answers on a thread of its own; the
// callback given to serve() runs on the thread that called serve(), through
// a message-only window, so that thread must dispatch window messages (the
// window thread does). Until serve() is called a later copy's hand-over waits.
// Hand-over: the later copy sends one JSON line {"args": [...], "cwd": "..."}
// and the running copy answers the line "ok" once its callback has run.
//
// The guard must be destroyed on the thread that called serve().
#pragma once

#include <chrono>
#include <string>

#include "platform/single_instance.h"

namespace tarvo::platform {

// How long a later copy waits for the running copy to take its hand-over.
inline constexpr std::chrono::milliseconds kHandOverWait{10000};

// The hand-over pipe's name for `identifier` and this user.
std::wstring single_instance_pipe_name(const std::string& identifier);

// Claims the guard for `identifier`. A later copy hands `self` over, waiting
// at most `wait` for the answer, and gets `handed_over`; when nobody listens
// or answers it gets `no_listener`. When the guard can't be made at all (an
// unusable identifier, no mutex) the result is `first` without a guard, so
// the program runs unguarded rather than not at all.
Claim claim_single_instance(const std::string& identifier, const HandOver& self,
                            std::chrono::milliseconds wait = kHandOverWait);
// With this process's arguments (without the program path) and folder.
Claim claim_single_instance(const std::string& identifier);

}  // namespace tarvo::platform
