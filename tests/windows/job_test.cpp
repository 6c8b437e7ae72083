// Kill-on-close on Windows: the children of a program end when the program
// is killed, and a detached start does not. The test starts this program
// itself as the "parent" (a stand-in for the front-desk program), which
// starts a child in its job and a detached one, reports their ids and waits;
// then the test kills the parent with TerminateProcess, as the Task Manager
// would, so that none of the parent's own code runs at its end.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

constexpr std::wstring_view kRole = L"--job-test-role=";

std::filesystem::path self() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// The processes whose parent is `parent`.
std::vector<DWORD> children_of(DWORD parent) {
  std::vector<DWORD> found;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent) found.push_back(entry.th32ProcessID);
  ::CloseHandle(snapshot);
  return found;
}

// The child side: "sleep" sleeps for five minutes; "parent" starts a
// "sleep" in its job and a detached one, writes "<in job> <detached>\n" and
// sleeps.
[[noreturn]] void run_role(std::wstring_view role) {
  if (role == L"parent") {
    ProcessSpec spec;
    spec.program = self();
    spec.arg(win::from_wide_lossy(kRole) + "sleep");
    auto in_job = spawn_in_job(spec);
    if (!in_job) ::ExitProcess(2);
    if (!spawn_detached(self(), {win::from_wide_lossy(kRole) + "sleep"})) ::ExitProcess(3);
    DWORD detached = 0;
    for (DWORD pid : children_of(::GetCurrentProcessId()))
      if (static_cast<ProcessId>(pid) != in_job->pid()) detached = pid;
    std::string line = std::to_string(in_job->pid()) + " " + std::to_string(detached) + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::Sleep(300000);
  } else if (role == L"sleep") {
    ::Sleep(300000);
  }
  ::ExitProcess(0);
}

// Runs a role before main when the program was started as a child.
[[maybe_unused]] const bool role_checked = [] {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv && argc >= 2 && std::wstring_view(argv[1]).starts_with(kRole))
    run_role(std::wstring_view(argv[1]).substr(kRole.size()));
  if (argv) ::LocalFree(argv);
  return true;
}();

bool ended_within(HANDLE process, DWORD ms) { return ::WaitForSingleObject(process, ms) == WAIT_OBJECT_0; }

TEST(WindowsJob, ChildrenEndWhenTheirProgramIsKilledButDetachedStartsStay) {
  ProcessSpec spec;
  spec.program = self();
  spec.arg(win::from_wide_lossy(kRole) + "parent");
  spec.out = Stdio::piped;
  auto parent = spawn_in_job(spec);
  ASSERT_TRUE(parent) << parent.error();
  std::string line;
  char c;
  for (auto n = parent->read_stdout(&c, 1); n && *n == 1 && c != '\n'; n = parent->read_stdout(&c, 1))
    line.push_back(c);
  DWORD in_job = 0, detached = 0;
  std::istringstream(line) >> in_job >> detached;
  ASSERT_NE(in_job, 0u) << "parent wrote: " << line;
  ASSERT_NE(detached, 0u) << "parent wrote: " << line;

  HANDLE job_child = ::OpenProcess(SYNCHRONIZE, FALSE, in_job);
  HANDLE detached_child = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, detached);
  ASSERT_NE(job_child, nullptr);
  ASSERT_NE(detached_child, nullptr);
  EXPECT_FALSE(ended_within(job_child, 0));
  EXPECT_FALSE(ended_within(detached_child, 0));

  HANDLE parent_process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(parent->pid()));
  ASSERT_NE(parent_process, nullptr);
  ASSERT_TRUE(::TerminateProcess(parent_process, 1));
  ::CloseHandle(parent_process);
  EXPECT_EQ(parent->wait().code, 1);

  EXPECT_TRUE(ended_within(job_child, 10000)) << "the parent's child survived it";
  EXPECT_FALSE(ended_within(detached_child, 500)) << "a detached start ended with its starter";
  ::TerminateProcess(detached_child, 0);
  ::CloseHandle(job_child);
  ::CloseHandle(detached_child);
}

}  // namespace
}  // namespace tarvo::platform
