// The Windows side of running scripts: the command line a program receives,
// PowerShell command lines and values that reach a script as data, and short
// hidden helper programs whose output is read.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tarvo::platform::winrun {

// One argument quoted so that CommandLineToArgvW (and the C run time) reads
// it back unchanged: bare when it has no blank, tab, newline or quote,
// otherwise between double quotes, quotes escaped with a backslash and the
// backslashes before a quote (or the closing quote) doubled.
std::string quote_argument(std::string_view arg);
// The arguments joined with blanks, each quoted.
std::string join_arguments(const std::vector<std::string>& args);

// The elevated PowerShell a script runs in: powershell.exe -NoProfile
// -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden
// -EncodedCommand {script as UTF-16LE, Base64}.
std::vector<std::string> powershell_argv(std::string_view script);

// A PowerShell statement that sets $`variable` to `value`, which travels as
// Base64 of its UTF-8 bytes and is decoded when the script runs: whatever the
// value holds, it can't become script text.
std::string ps_data(std::string_view variable, std::string_view value);

// What run_elevated_with hands to ShellExecuteExW: the program and its
// parameters text (argv[1..] joined).
struct ShellCommand {
  std::wstring file;
  std::wstring parameters;
};
ShellCommand shell_command(const std::vector<std::string>& argv);

struct Captured {
  int code = -1;
  bool timed_out = false;
  std::string out;  // standard output and standard error together
};

// Runs `argv` hidden (no console window) with an empty standard input and
// waits for it, at most `limit`, killing it then. Fails with the system's
// text when it can't start.
Result<Captured> run_hidden(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace tarvo::platform::winrun
