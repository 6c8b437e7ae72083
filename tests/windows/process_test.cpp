// Child processes on Windows: piped output, exit codes, arguments as the
// child reads them back, the environment, start failures and kill. The
// children are this test program itself, started with a role as its first
// argument; the role runs before GoogleTest starts.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

// Marks a start as a child role; the text after it names the role, and any later arguments go to
// that role.
constexpr std::wstring_view kRole = L"--process-test-role=";

// Writes straight to the standard handle, so no library buffer holds text back when ExitProcess
// ends the child right after.
void write_out(DWORD which, std::string_view text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The child side. Roles:
//   args ARG...     writes each argument as UTF-8, each followed by a NUL
//   env NAME...     writes "NAME=value\n" for each, "NAME unset\n" when unset
//   exit CODE       writes "out" and "err" to the two streams, exits with CODE
//   sleep           sleeps for five minutes
//   tree            starts a "sleep" child of its own, writes its id, sleeps
[[noreturn]] void run_role(std::wstring_view role, const std::vector<std::wstring>& rest) {
  if (role == L"args") {
    // A NUL after each argument lets the parent split them back exactly, even when one is empty or
    // holds spaces and quotes.
    std::string text;
    for (const auto& a : rest) {
      text += win::from_wide_lossy(a);
      text.push_back('\0');
    }
    write_out(STD_OUTPUT_HANDLE, text);
  } else if (role == L"env") {
    std::string text;
    for (const auto& name : rest) {
      wchar_t value[4096];
      DWORD n = ::GetEnvironmentVariableW(name.c_str(), value, 4096);
      text += win::from_wide_lossy(name);
      // GetEnvironmentVariableW returns 0 both for an unset and for an empty variable, so only
      // ERROR_ENVVAR_NOT_FOUND counts as unset.
      text += n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND ? "=" + win::from_wide_lossy({value, n}) : " unset";
      text.push_back('\n');
    }
    write_out(STD_OUTPUT_HANDLE, text);
  } else if (role == L"exit") {
    // The exit code is the first extra argument read as decimal, or 0 when none is given.
    write_out(STD_OUTPUT_HANDLE, "out");
    write_out(STD_ERROR_HANDLE, "err");
    ::ExitProcess(rest.empty() ? 0 : static_cast<UINT>(std::wcstoul(rest[0].c_str(), nullptr, 10)));
  } else if (role == L"sleep") {
    ::Sleep(300000);
  } else if (role == L"tree") {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The path is quoted so that a folder with spaces still parses as one argument.
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + std::wstring(kRole) + L"sleep";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Plain CreateProcessW with no breakaway flag, so the grandchild joins whatever job this child
    // is in; exit code 2 tells the parent the start failed.
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
      ::ExitProcess(2);
    // The id ends with a newline because the parent reads one character at a time up to it.
    write_out(STD_OUTPUT_HANDLE, std::to_string(pi.dwProcessId) + "\n");
    ::Sleep(300000);
  }
  ::ExitProcess(0);
}

// Runs a role before main when the program was started as a child.
[[maybe_unused]] const bool role_checked = [] {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  // A namespace-scope initializer runs before main, and run_role never returns, so a child never
  // reaches GoogleTest. In the test program itself argv[1] lacks the prefix, and nothing happens.
  if (argv && argc >= 2 && std::wstring_view(argv[1]).starts_with(kRole)) {
    std::vector<std::wstring> rest(argv + 2, argv + argc);
    run_role(std::wstring_view(argv[1]).substr(kRole.size()), rest);
  }
  if (argv) ::LocalFree(argv);
  return true;
}();

std::filesystem::path self() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Every role spec pipes both streams so the test can read what the child writes.
ProcessSpec role(std::string name) {
  ProcessSpec spec;
  spec.program = self();
  spec.arg(win::from_wide_lossy(kRole) + name);
  spec.out = Stdio::piped;
  spec.err = Stdio::piped;
  return spec;
}

// A limit of 0 checks the state without waiting.
bool process_ends(HANDLE process, std::chrono::milliseconds within) {
  return ::WaitForSingleObject(process, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
}

TEST(WindowsProcess, PipesBothStreamsAndReportsTheExitCode) {
  auto child = spawn_in_job(role("exit").arg("7"));
  ASSERT_TRUE(child) << child.error();
  EXPECT_GT(child->pid(), 0);
  auto output = read_child_output(*child);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->first, "out");
  EXPECT_EQ(output->second, "err");
  auto status = child->wait();
  EXPECT_EQ(status.code, 7);
  EXPECT_EQ(status.signal, 0);
  EXPECT_FALSE(status.success());
  // After wait, try_wait keeps giving the same status instead of losing it.
  ASSERT_TRUE(child->try_wait());
  EXPECT_EQ(child->try_wait()->code, 7);
}

TEST(WindowsProcess, StartsAProgramByItsBareNameAndDiscardsUnpipedStreams) {
  ProcessSpec spec;
  spec.program = "cmd.exe";
  // With & right after hello, echo prints hello with no trailing space and then CRLF; the second
  // echo goes to stderr, which is not piped and is discarded.
  spec.arg("/c").arg("echo hello& echo lost 1>&2");
  spec.out = Stdio::piped;
  auto child = spawn_in_job(spec);
  ASSERT_TRUE(child) << child.error();
  EXPECT_FALSE(child->stderr_pipe().is_open());
  auto output = read_child_output(*child);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->first, "hello\r\n");
  EXPECT_EQ(output->second, "");
  EXPECT_TRUE(child->wait().success());
}

TEST(WindowsProcess, ArgumentsArriveAsTheyWereGiven) {
  // The cases cover the quoting rules: backslashes need doubling only before a quote or at the end
  // of a quoted argument, so trailing backslashes, UNC paths and backslash-quote runs test exactly
  // that.
  const std::vector<std::string> args = {
      "plain",
      "two words",
      "",
      "say \"hi\"",
      "trailing\\",
      "trailing with space\\",
      "\\\\server\\share\\",
      "back\\\"quote",
      "back\\\\\"quotes",
      "tab\there",
      "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",  // "été 日本"
      "\"",
  };
  ProcessSpec spec = role("args");
  for (const auto& a : args) spec.arg(a);
  auto child = spawn_in_job(spec);
  ASSERT_TRUE(child) << child.error();
  auto output = read_child_output(*child);
  ASSERT_TRUE(output) << output.error();
  std::vector<std::string> got;
  std::string_view rest = output->first;
  // Every argument ends with a NUL, so the split takes all of them and leaves nothing after the
  // last.
  for (auto nul = rest.find('\0'); nul != std::string_view::npos; nul = rest.find('\0')) {
    got.emplace_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  EXPECT_EQ(got, args);
  EXPECT_TRUE(child->wait().success());
}

TEST(WindowsProcess, EnvironmentChangesApplyWithNamesIgnoringCase) {
  ::SetEnvironmentVariableW(L"TARVO_PT_KEPT", L"kept");
  ::SetEnvironmentVariableW(L"TARVO_PT_GONE", L"gone");
  ::SetEnvironmentVariableW(L"TARVO_PT_CASE", L"old");
  ProcessSpec spec = role("env");
  spec.arg("TARVO_PT_KEPT").arg("TARVO_PT_GONE").arg("TARVO_PT_CASE").arg("TARVO_PT_NEW");
  // Names are given in lowercase to check that removal and replacement match the uppercase
  // variables regardless of case.
  spec.env_remove("tarvo_pt_gone").env("tarvo_pt_case", "new").env("TARVO_PT_NEW", "\xc3\xa9 x=y");
  // One entry per variable, whatever the case it was named in.
  int case_entries = 0;
  for (const auto& e : spec.environment())
    if (_strnicmp(e.c_str(), "TARVO_PT_CASE=", 14) == 0) ++case_entries;
  EXPECT_EQ(case_entries, 1);

  // The variables are cleared right after the start and before any ASSERT, since a failing ASSERT
  // returns from the test and would leave them set.
  auto child = spawn_in_job(spec);
  ::SetEnvironmentVariableW(L"TARVO_PT_KEPT", nullptr);
  ::SetEnvironmentVariableW(L"TARVO_PT_GONE", nullptr);
  ::SetEnvironmentVariableW(L"TARVO_PT_CASE", nullptr);
  ASSERT_TRUE(child) << child.error();
  auto output = read_child_output(*child);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->first, "TARVO_PT_KEPT=kept\nTARVO_PT_GONE unset\nTARVO_PT_CASE=new\nTARVO_PT_NEW=\xc3\xa9 x=y\n");
}

TEST(WindowsProcess, WorkingFolderIsTheChildsCurrentFolder) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  // The folder name has a space and a non-ASCII letter, and the working folder must carry both.
  const std::filesystem::path folder = std::filesystem::path(temp) / L"tarvo process \u00e9";
  std::filesystem::create_directories(folder);
  ProcessSpec spec;
  spec.program = "cmd.exe";
  spec.arg("/c").arg("cd");
  spec.cwd = folder;
  spec.out = Stdio::piped;
  auto child = spawn_in_job(spec);
  ASSERT_TRUE(child) << child.error();
  auto output = read_child_output(*child);
  ASSERT_TRUE(output) << output.error();
  child->wait();
  // cmd writes in the console's code page; compare the ASCII part only.
  EXPECT_NE(output->first.find("tarvo process "), std::string::npos) << output->first;
  std::error_code ec;
  std::filesystem::remove(folder, ec);
}

TEST(WindowsProcess, StartFailuresAreTexts) {
  ProcessSpec missing;
  missing.program = "C:\\nowhere\\missing-program.exe";
  auto child = spawn_in_job(missing);
  ASSERT_FALSE(child);
  EXPECT_FALSE(child.error().empty());

  ProcessSpec bad_folder = role("exit");
  bad_folder.cwd = "C:\\nowhere\\folder";
  auto in_missing_folder = spawn_in_job(bad_folder);
  ASSERT_FALSE(in_missing_folder);
  EXPECT_FALSE(in_missing_folder.error().empty());

  auto detached = spawn_detached("C:\\nowhere\\missing-program.exe", {});
  ASSERT_FALSE(detached);
  // A failed detached start must name the program it could not start.
  EXPECT_NE(detached.error().find("missing-program.exe"), std::string::npos) << detached.error();
}

TEST(WindowsProcess, KillEndsTheChildAndWhatItStarted) {
  auto child = spawn_in_job(role("tree"));
  ASSERT_TRUE(child) << child.error();
  std::string line;
  char c;
  // Reads the grandchild's id one byte at a time up to the newline, without waiting for the child
  // to end.
  for (auto n = child->read_stdout(&c, 1); n && *n == 1 && c != '\n'; n = child->read_stdout(&c, 1)) line.push_back(c);
  const DWORD grandchild_pid = static_cast<DWORD>(std::stoul(line));
  HANDLE grandchild = ::OpenProcess(SYNCHRONIZE, FALSE, grandchild_pid);
  ASSERT_NE(grandchild, nullptr);
  EXPECT_FALSE(child->try_wait());
  EXPECT_FALSE(process_ends(grandchild, std::chrono::milliseconds(0)));

  // Killing the child must also end the grandchild it started, and the status must report signal
  // 9.
  ASSERT_TRUE(child->kill());
  auto status = child->wait();
  EXPECT_EQ(status.signal, 9);
  EXPECT_FALSE(status.success());
  EXPECT_TRUE(process_ends(grandchild, std::chrono::seconds(10))) << "the grandchild survived";
  ::CloseHandle(grandchild);
  EXPECT_TRUE(child->kill()) << "killing an ended child is no error";
}

}  // namespace
}  // namespace tarvo::platform
