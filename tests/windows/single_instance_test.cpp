/*
 * Tests claim_single_instance by re-launching this same test executable. A static initializer sees
 * a switch on the command line, claims the identifier that follows it and exits with the outcome
 * as its exit code, before any test runs. run_second_launch starts that copy and dispatches
 * messages on the calling thread, so a served guard's callback runs there. The tests cover handing
 * over arguments and folder, a guard that never serves, and identifiers that cannot be used.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/windows/single_instance.h"
#include "util/path_text.h"

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kSecondSwitch[] = L"--single-instance-second-launch";

// Started with the switch, this executable is the second launch: it claims
// the identifier that follows the switch and exits with the outcome, before
// the tests run.
const bool kSecondLaunch = [] {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // argv[0] is the executable, so a second launch needs at least the switch and the identifier
  // after it.
  if (argv && count >= 3 && std::wstring(argv[1]) == kSecondSwitch) {
    std::wstring id(argv[2]);
    std::string narrow(id.begin(), id.end());  // the test's identifiers are ASCII
    auto claim = claim_single_instance(narrow);
    ::ExitProcess(static_cast<UINT>(claim.outcome));
  }
  if (argv) ::LocalFree(argv);
  return false;
}();

// The process id keeps identifiers of separate test runs apart, e.g. "hand-over" in process 4242
// gives "app.tarvo.single-instance-test.hand-over.4242".
std::string unique_id(const char* what) {
  return std::string("app.tarvo.single-instance-test.") + what + "." + std::to_string(::GetCurrentProcessId());
}

// Runs this executable as a second launch, dispatching this thread's
// messages until it ends (the hand-over callback runs here); its exit code.
DWORD run_second_launch(const std::string& id, const std::wstring& extra_args, const fs::path& cwd) {
  auto exe = current_exe();
  EXPECT_TRUE(exe);
  // The quoted path becomes argv[0]. The hand-over's argument list starts with the switch and
  // identifier, as the expected list in the first test shows.
  std::wstring line =
      L"\"" + exe->wstring() + L"\" " + kSecondSwitch + L" " + std::wstring(id.begin(), id.end()) + L" " + extra_args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets line.data() rather than a const
  // string. cwd becomes the child's working folder, which the hand-over carries back.
  if (!::CreateProcessW(exe->wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.wstring().c_str(),
                        &si, &pi)) {
    ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
    return 0xffffffff;
  }
  ::CloseHandle(pi.hThread);
  // The loop gives the child 30 seconds before terminating it.
  auto deadline = ::GetTickCount64() + 30000;
  for (;;) {
    // Wakes on the child's exit or on queued input, and at the latest after 100 ms so the deadline
    // is checked.
    DWORD r = ::MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    if (::GetTickCount64() > deadline) {
      ::TerminateProcess(pi.hProcess, 99);
      ADD_FAILURE() << "the second launch did not end";
      break;
    }
  }
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  return code;
}

TEST(WindowsSingleInstanceTest, SecondLaunchHandsOverItsArgumentsAndFolder) {
  auto id = unique_id("hand-over");
  auto claim = claim_single_instance(id, HandOver{});
  ASSERT_EQ(claim.outcome, ClaimOutcome::first);
  ASSERT_TRUE(claim.guard);
  std::vector<HandOver> received;
  DWORD window_thread = ::GetCurrentThreadId();
  DWORD callback_thread = 0;
  claim.guard->serve([&](const HandOver& h) {
    received.push_back(h);
    callback_thread = ::GetCurrentThreadId();
  });

  // A folder name with a non-ASCII character checks the wide-to-UTF-8 conversion of the working
  // folder.
  fs::path cwd = fs::temp_directory_path() / L"tarvo si \u00e9";
  fs::create_directories(cwd);
  // The quoted pair stays one argument and the empty quotes give an empty argument, matching the
  // expected list below.
  DWORD code = run_second_launch(id, L"\"two words\" Ren\u00e9 \"\"", cwd);
  EXPECT_EQ(code, static_cast<DWORD>(ClaimOutcome::handed_over));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(callback_thread, window_thread);
  std::vector<std::string> expected{"--single-instance-second-launch", id, "two words", "Ren\xc3\xa9", ""};
  EXPECT_EQ(received[0].args, expected);
  // fs::equivalent compares the folders themselves, so differences in spelling or case of the
  // returned path don't matter.
  EXPECT_EQ(fs::equivalent(path_from_utf8(received[0].cwd), cwd), true) << received[0].cwd;

  // A second hand-over on the same guard works as well.
  EXPECT_EQ(run_second_launch(id, L"again", cwd), static_cast<DWORD>(ClaimOutcome::handed_over));
  EXPECT_EQ(received.size(), 2u);
  fs::remove(cwd);
}

TEST(WindowsSingleInstanceTest, HeldGuardWithoutServeAnswersNoListener) {
  auto id = unique_id("no-serve");
  auto first = claim_single_instance(id, HandOver{});
  ASSERT_EQ(first.outcome, ClaimOutcome::first);
  // The later claim waits at most 300 ms for a listener; the first guard never served, so it gets
  // none.
  auto later = claim_single_instance(id, HandOver{{"x"}, "C:\\"}, std::chrono::milliseconds(300));
  EXPECT_EQ(later.outcome, ClaimOutcome::no_listener);
  EXPECT_FALSE(later.guard);
  // Once the first copy is gone, the next launch is first.
  first.guard.reset();
  auto next = claim_single_instance(id, HandOver{});
  EXPECT_EQ(next.outcome, ClaimOutcome::first);
  EXPECT_TRUE(next.guard);
}

TEST(WindowsSingleInstanceTest, UnusableIdentifierRunsUnguarded) {
  // Each of an empty string, one with a backslash and ".." yields outcome first without a guard.
  for (const char* id : {"", "a\\b", ".."}) {
    auto claim = claim_single_instance(id, HandOver{});
    EXPECT_EQ(claim.outcome, ClaimOutcome::first) << id;
    EXPECT_FALSE(claim.guard) << id;
  }
}

}  // namespace
}  // namespace tarvo::platform
