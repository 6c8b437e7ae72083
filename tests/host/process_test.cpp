// Child processes: streams, exit codes, start failures, the environment, and
// the kill-on-close group (a child's whole tree ends with kill() and with the
// program, also when the program is killed with SIGKILL).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/support.h"
#include "platform/process.h"

namespace tarvo::platform {
namespace {

using tarvo::testing::process_gone;
using tarvo::testing::wait_until;

ProcessSpec shell(std::string script) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", std::move(script)};
  spec.out = Stdio::piped;
  spec.err = Stdio::piped;
  return spec;
}

TEST(Process, ReadsBothStreamsAndTheExitCode) {
  // More than a pipe's buffer on each stream: reading one after the other
  // would stall.
  auto child =
      spawn_in_job(shell("head -c 300000 /dev/zero | tr '\\0' o; head -c 300000 /dev/zero | tr '\\0' e >&2; exit 3"));
  ASSERT_TRUE(child) << child.error();
  auto output = read_child_output(*child);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->first.size(), 300000u);
  EXPECT_EQ(output->first.find_first_not_of("o"), std::string::npos);
  EXPECT_EQ(output->second.size(), 300000u);
  EXPECT_EQ(output->second.find_first_not_of("e"), std::string::npos);
  auto status = child->wait();
  EXPECT_EQ(status.code, 3);
  EXPECT_FALSE(status.success());
}

TEST(Process, StartFailuresCarryTheSystemText) {
  ProcessSpec missing;
  missing.program = "/nonexistent/php";
  auto a = spawn_in_job(missing);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "No such file or directory");

  ProcessSpec bad_cwd = shell("true");
  bad_cwd.cwd = "/nonexistent-folder";
  auto b = spawn_in_job(bad_cwd);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "No such file or directory");
}

TEST(Process, StandardInputIsEmptyAndTheWorkingFolderIsSet) {
  auto spec = shell("cat; pwd");
  spec.cwd = "/tmp";
  auto child = spawn_in_job(spec);
  ASSERT_TRUE(child);
  auto output = read_child_output(*child);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->first, "/tmp\n");
  EXPECT_TRUE(child->wait().success());
}

TEST(Process, EnvironmentChangesApplyInOrder) {
  setenv("TARVO_TEST_INHERITED", "yes", 1);
  setenv("TARVO_TEST_REMOVED", "no", 1);
  auto spec = shell("env");
  spec.env_remove("TARVO_TEST_REMOVED").env("TARVO_TEST_SET", "a=b c").env("TARVO_TEST_INHERITED", "replaced");
  auto child = spawn_in_job(spec);
  ASSERT_TRUE(child);
  auto output = read_child_output(*child);
  child->wait();
  ASSERT_TRUE(output);
  EXPECT_NE(output->first.find("\nTARVO_TEST_SET=a=b c\n"), std::string::npos);
  EXPECT_NE(output->first.find("\nTARVO_TEST_INHERITED=replaced\n"), std::string::npos);
  EXPECT_EQ(output->first.find("TARVO_TEST_REMOVED"), std::string::npos);
  unsetenv("TARVO_TEST_INHERITED");
  unsetenv("TARVO_TEST_REMOVED");
}

TEST(Process, DetachedStartsAreCollectedOnceEnded) {
  const std::filesystem::path mark =
      std::filesystem::temp_directory_path() / ("tarvo-detached-" + std::to_string(getpid()));
  ASSERT_TRUE(spawn_detached("sh", {"-c", "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", mark.string()}));
  ASSERT_TRUE(wait_until(std::chrono::seconds(5), [&] { return std::filesystem::exists(mark); }));
  pid_t pid = 0;
  std::ifstream(mark) >> pid;
  std::filesystem::remove(mark);
  ASSERT_GT(pid, 0);
  // Collected once ended: no zombie stays behind in the process table.
  EXPECT_TRUE(
      wait_until(std::chrono::seconds(5), [&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));

  auto missing = spawn_detached("/nonexistent/tool", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/nonexistent/tool: No such file or directory");
}

TEST(Process, RelaunchReplacesTheProgram) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) relaunch("/bin/sh", {"-c", "exit 42"});
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);

  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) relaunch("/nonexistent/program", {});
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "a failed start ends the program with 1";
}

// Starts the probe program (job_probe.cpp) and reads the process ids it
// reports: its child first, then what the child left behind.
struct Probe {
  pid_t pid = -1;
  std::vector<pid_t> pids;
};

Probe start_probe() {
  Probe probe;
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const char* path = TARVO_JOB_PROBE;
  char* argv[] = {const_cast<char*>(path), nullptr};
  EXPECT_EQ(posix_spawn(&probe.pid, path, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  std::istringstream in(line);
  for (pid_t p; in >> p;) probe.pids.push_back(p);
  return probe;
}

TEST(KillOnClose, EveryDescendantEndsWhenTheProgramIsKilled) {
  Probe probe = start_probe();
  ASSERT_EQ(probe.pids.size(), 3u) << "the probe did not report its processes";
  for (pid_t p : probe.pids) ASSERT_FALSE(process_gone(p)) << p;

  ASSERT_EQ(kill(probe.pid, SIGKILL), 0);
  int status;
  waitpid(probe.pid, &status, 0);

  for (pid_t p : probe.pids)
    EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return process_gone(p); })) << "process " << p << " survived";
}

TEST(KillOnClose, KillEndsTheWholeTree) {
  auto child = spawn_in_job(shell("setsid sleep 300 & echo $!; (sleep 300 & echo $!) ; exec sleep 300"));
  ASSERT_TRUE(child);
  std::string text;
  char c;
  int newlines = 0;
  auto read_one = [&] {
    auto n = child->read_stdout(&c, 1);
    return n && *n == 1;
  };
  while (newlines < 2 && read_one()) {
    text.push_back(c);
    newlines += c == '\n';
  }
  std::istringstream in(text);
  std::vector<pid_t> pids{static_cast<pid_t>(child->pid())};
  for (pid_t p; in >> p;) pids.push_back(p);
  ASSERT_EQ(pids.size(), 3u);

  ASSERT_TRUE(child->kill());
  auto status = child->wait();
  EXPECT_EQ(status.signal, SIGKILL);
  for (pid_t p : pids)
    EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return process_gone(p); })) << "process " << p << " survived";
  EXPECT_TRUE(child->kill()) << "killing an ended child is no error";
}

TEST(KillOnClose, ChildrenShareTheProgramsSessionButNotItsProcessGroup) {
  // The system schedules a session apart as a group of its own; the helper
  // and its children must stay in the program's, or a busy machine may leave
  // them without processor time.
  auto child = spawn_in_job(shell("cut -d' ' -f5,6 /proc/$$/stat"));
  ASSERT_TRUE(child);
  auto output = read_child_output(*child);
  ASSERT_TRUE(output);
  child->wait();
  std::istringstream in(output->first);
  pid_t group = 0, session = 0;
  ASSERT_TRUE(in >> group >> session) << output->first;
  EXPECT_EQ(session, getsid(0));
  EXPECT_NE(group, getpgrp()) << "a child must not get the signals of the program's group";
  auto helper = job_helper_pid();
  ASSERT_TRUE(helper);
  EXPECT_EQ(getsid(static_cast<pid_t>(*helper)), getsid(0));
  EXPECT_NE(getpgid(static_cast<pid_t>(*helper)), getpgrp());
}

TEST(KillOnClose, TheHelperHoldsNoDescriptorOfTheProgram) {
  // A listening socket open while the helper is forked must not stay open in
  // it, or its port could not be taken again after the program closed it.
  int fd = open("/dev/null", O_RDONLY);  // without close-on-exec
  auto child = spawn_in_job(shell("true"));
  ASSERT_TRUE(child);
  child->wait();
  auto helper = job_helper_pid();
  ASSERT_TRUE(helper);
  std::vector<std::string> open_fds;
  for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(*helper) + "/fd"))
    open_fds.push_back(e.path().filename().string());
  std::sort(open_fds.begin(), open_fds.end());
  // stdin, stdout, stderr (/dev/null), the socket and the signal descriptor.
  EXPECT_EQ(open_fds, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  close(fd);
}

}  // namespace
}  // namespace tarvo::platform
