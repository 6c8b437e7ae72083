// Running a command with administrator rights. On Linux the elevated step is
// pkexec (polkit's prompt) when the program does not already run as root; on
// Windows it is the UAC prompt of ShellExecuteEx's "runas" verb, the command
// started hidden.
//
// Whether the prompt was refused travels apart from the command's exit code:
// the command may exit with any code (2 and 126 included) and is still
// reported as a failure of the step, never as a refused prompt.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

// What came of an elevated step that could be started.
struct ElevatedExit {
  bool declined = false;  // the prompt was dismissed or refused; nothing ran
  int code = 0;           // the command's exit code (128 + signal when killed)

  static ElevatedExit exited(int code) { return {false, code}; }
  static ElevatedExit refused() { return {true, 0}; }
  bool operator==(const ElevatedExit&) const = default;
};

// Runs `argv` elevated and waits for it: through pkexec when not root,
// directly when root (no prompt, so never declined); on Windows through the
// UAC prompt, whose refusal (ERROR_CANCELLED) is a decline. An error only
// when the command can't be started at all (the system's text) or, on
// Windows, outlasts its time limit.
Result<ElevatedExit> run_elevated(const std::vector<std::string>& argv);

// run_elevated with the prompt program `prompt` ("pkexec"); an empty prompt
// runs `argv` directly. The prompt program runs a small shell wrapper that
// writes the command's exit status to a file of ours; a prompt that ends
// without that file having been written (pkexec's 126 "dismissed" and 127
// "not authorised") is a refusal. On Windows `prompt` is the ShellExecuteEx
// verb ("runas"); an empty one runs `argv` hidden without elevation.
Result<ElevatedExit> run_elevated_with(std::string_view prompt, const std::vector<std::string>& argv);

// Declined → "canceled"; code 0 → success; any other code → "failed ({code})".
Result<void> elevated_outcome(const ElevatedExit& exit);

// How an elevated step is run: run_elevated, or a stand-in (tests).
using ElevatedRunner = std::function<Result<ElevatedExit>(const std::vector<std::string>& argv)>;

// Runs `argv` through `run` and judges it: a start failure is its own text,
// otherwise the outcome goes through elevated_outcome.
Result<void> run_elevated_step(const std::vector<std::string>& argv, const ElevatedRunner& run = run_elevated);

}  // namespace tarvo::platform
