// Running a command with administrator rights. On Windows the elevated step
// is a UAC prompt started by PowerShell; here it is pkexec (polkit's prompt)
// when the program does not already run as root. Either way the outcome is
// judged by one exit-code rule.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

// The exit code that means the user declined the prompt.
inline constexpr int kElevationDeclined = 2;

// Runs `argv` elevated and waits for it. Dismissing the prompt (pkexec's 126,
// or 127 when not authorised) comes back as kElevationDeclined. An error only
// when the command can't be started at all (the system's text).
Result<int> run_elevated(const std::vector<std::string>& argv);

// 0 → success; kElevationDeclined → "canceled"; any other code → "failed ({code})".
Result<void> elevated_outcome(int exit_code);

// How an elevated step is run: run_elevated, or a stand-in (tests).
using ElevatedRunner = std::function<Result<int>(const std::vector<std::string>& argv)>;

// Runs `argv` through `run` and judges it: a start failure is its own text,
// otherwise the exit code goes through elevated_outcome.
Result<void> run_elevated_step(const std::vector<std::string>& argv, const ElevatedRunner& run = run_elevated);

}  // namespace tarvo::platform
