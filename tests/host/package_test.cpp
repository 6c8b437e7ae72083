// The gym server role on the real server package (built for this test by
// tools/make-php-runtime.sh): four PHP workers behind the gateway, the
// application's probes answered through it, and no PHP process left after a
// stop or after the program was killed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "host/gateway.h"
#include "host/host_harness.h"
#include "host/http_client.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// The package, made once for the whole run.
class RealPackage : public ::testing::Test {
 protected:
  // Builds the package once for all tests of the suite. stderr is merged into the captured text,
  // so a failed build is reported by every test's SetUp instead of stopping here.
  static void SetUpTestSuite() {
    dir_ = new TempDir("tarvo-package-");
    const std::string command =
        std::string("sh '") + TARVO_MAKE_PHP_RUNTIME + "' '" + (dir_->path() / "package").string() + "' 2>&1";
    log_ = command_output(command);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Each test fails at once, showing the build log, when the php binary did not appear.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(package() / "php" / "php")) << "make-php-runtime.sh failed: " << log_;
  }
  static fs::path package() { return dir_->path() / "package"; }

  // Held by pointer so the folder lives from SetUpTestSuite to TearDownTestSuite, not for the
  // whole run of static objects.
  static TempDir* dir_;
  static std::string log_;
};
TempDir* RealPackage::dir_ = nullptr;
std::string RealPackage::log_;

TEST_F(RealPackage, ServesTheApplicationBehindTheGatewayAndStopsClean) {
  // false: no fake package is made. The variable the harness has just set is then pointed at the
  // real package; the harness's destructor unsets it again.
  HostHarness h(false);
  setenv("TARVO_SERVER_BUNDLE", package().c_str(), 1);
  EXPECT_EQ(h.call("host_available"), true);
  h.call("host_start", {{"tunnel", nullptr}, {"share", false}});
  // Waits only until the phase leaves "preparing". A failed start also ends the wait, and the
  // assertion then prints its status. 120 s leaves room for a first start of the real package.
  json status = h.wait_status([](const json& s) { return s["phase"] != "preparing"; }, std::chrono::seconds(120));
  ASSERT_EQ(status["phase"], "online") << status.dump();

  auto php = h.php_workers();
  // php_workers leaves out the queue worker and scheduler runs, so exactly the four web-serving
  // PHP processes are counted.
  ASSERT_EQ(php.size(), 4u);
  for (pid_t pid : php) {
    auto args = process_arguments(pid);
    EXPECT_NE(std::find(args.begin(), args.end(), "-S"), args.end()) << "a built-in web server";
  }

  HttpRequest probe;
  probe.target = "/api/v1/server";
  probe.headers = {{"Accept", "application/json"}};
  // Sent to the gateway's port, not to a worker, so the reply has passed through the gateway.
  auto server = http_exchange(kGatewayPort, probe);
  ASSERT_EQ(server.status, 200) << server.error << server.body;
  json body = json::parse(server.body, nullptr, false);
  EXPECT_EQ(body["data"]["app"], "tarvo") << server.body;
  EXPECT_EQ(body["data"]["server"], "gym-pc") << server.body;

  auto health = http_get(kGatewayPort, "/api/health");
  EXPECT_EQ(json::parse(health.body)["app"], "tarvo");

  // The empty process list is checked right after host_stop answers, without any wait, so the stop
  // must have ended them by then.
  EXPECT_EQ(h.call("host_stop")["phase"], "off");
  EXPECT_TRUE(h.php_processes().empty());
}

TEST_F(RealPackage, KillingTheProgramLeavesNoPhpProcess) {
  TempDir data;
  setenv("TARVO_SERVER_BUNDLE", package().c_str(), 1);
  // The probe's stdout is the write end. The parent closes its own copy after spawning, so read
  // sees end of file if the probe dies before a newline instead of blocking.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string app_data = (data.path() / "appdata").string();
  const char* path = TARVO_HOST_PROBE;
  char* argv[] = {const_cast<char*>(path), const_cast<char*>(app_data.c_str()), nullptr};
  pid_t program;
  ASSERT_EQ(posix_spawn(&program, path, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  // The spawned probe already holds its own copy of the environment, so unsetting here only keeps
  // later tests clear of it.
  unsetenv("TARVO_SERVER_BUNDLE");
  const std::string entry = "DB_DATABASE=" + (data.path() / "appdata" / "server" / "tarvo.sqlite").string();
  // Counted while the program still runs; the checks on it come only after the kill.
  const std::size_t workers = php_workers_among(processes_with_env(entry)).size();
  // Killed before any check, so that a failing check leaves no program behind.
  ASSERT_EQ(kill(program, SIGKILL), 0);
  int status;
  waitpid(program, &status, 0);
  ASSERT_EQ(line, "ready");
  ASSERT_EQ(workers, 4u);
  // Gives the system up to 5 s to end the orphaned PHP processes once their program is gone.
  EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return processes_with_env(entry).empty(); }))
      << processes_with_env(entry).size() << " PHP processes survived the program";
}

}  // namespace
}  // namespace tarvo
