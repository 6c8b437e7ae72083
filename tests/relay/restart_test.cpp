// What survives the program: the upload queue and the saved upstream, across
// a kill and across bad files, and when the flusher starts at start-up.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "relay/fixture.h"
#include "relay/store.h"

extern char** environ;

namespace tarvo {
namespace {

using namespace tarvo::testing;
namespace fs = std::filesystem;

// The probe program, killed with SIGKILL when the test is done with it.
class Probe {
 public:
  Probe(const fs::path& data, const std::string& upstream) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string d = data.string();
    std::vector<char*> argv{const_cast<char*>(TARVO_RELAY_PROBE), d.data(), const_cast<char*>(upstream.c_str()),
                            const_cast<char*>("50"), nullptr};
    if (posix_spawn(&pid_, TARVO_RELAY_PROBE, &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 15000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.starts_with("port ")) throw std::runtime_error("probe did not start: " + line);
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
  }
  ~Probe() { kill(); }
  std::uint16_t port() const { return port_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

std::vector<std::string> bodies(const std::deque<Upload>& q) {
  std::vector<std::string> out;
  for (auto& u : q) out.push_back(u.body);
  return out;
}

TEST(Restart, UploadsQueuedWhenTheProgramIsKilledAreDeliveredOnceInOrder) {
  Upstream up;
  up.close();
  TempDir dir;
  std::vector<std::string> sent;
  {
    Probe program(dir.path, up.base());
    for (int i = 0; i < 6; ++i) {
      sent.push_back(std::to_string(i) + "\t2024-05-01 08:0" + std::to_string(i) + ":00\t\xFE");
      ASSERT_EQ(request(program.port(), "POST", "/iclock/cdata?SN=K1&table=ATTLOG", sent.back()).body, "OK: 1");
    }
    program.kill();
  }
  auto queued = relay::parse_queue(read_file(dir.path / "fingerprint" / "queue.json"));
  ASSERT_TRUE(queued);
  EXPECT_EQ(bodies(*queued), sent);

  up.reopen();
  Probe again(dir.path, "-");  // no relay_start: the restored flusher delivers on its own
  ASSERT_TRUE(eventually([&] { return read_file(dir.path / "fingerprint" / "queue.json") == "[]"; }));
  std::vector<std::string> delivered;
  for (auto& s : up.seen()) delivered.push_back(s.body);
  EXPECT_EQ(delivered, sent);
}

TEST(Restart, TheFlusherStartsAtStartUpOnlyWithUploadsAndAnUpstream) {
  Upstream up;
  const std::string queue = R"([{"path":"/iclock/cdata?SN=A1&table=ATTLOG","content_type":null,"body":[49]}])";
  const std::string saved = R"({"upstream":")" + up.base() + R"(","handshakes":{}})";
  struct Case {
    bool with_queue, with_saved;
    bool flusher;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path / "fingerprint");
    if (c.with_queue) write_file(dir.path / "fingerprint" / "queue.json", c.with_queue ? queue : "");
    if (c.with_saved) write_file(dir.path / "fingerprint" / "saved.json", saved);
    RelayRun run(dir.path);
    EXPECT_EQ(run.shared().flusher_started.load(), c.flusher) << c.with_queue << c.with_saved;
    if (c.flusher) {
      EXPECT_TRUE(eventually([&] { return up.count() == 1 && run.waiting() == 0; }));
    }
  }
}

TEST(Restart, ACorruptedQueueIsKeptAsideNotOverwritten) {
  Upstream up;
  up.close();
  TempDir dir;
  fs::path folder = dir.path / "fingerprint";
  fs::create_directories(folder);
  const std::string corrupt = R"([{"path":"/iclock/cdata?SN=A1","body":[49,50]},{"path":"/iclock/cdata","body":[)";
  write_file(folder / "queue.json", corrupt);

  RelayRun run(dir.path);
  EXPECT_EQ(run.waiting(), 0u);
  auto port = run.start(up.base());
  EXPECT_EQ(request(port, "POST", "/iclock/cdata?SN=A1&table=ATTLOG", "new").body, "OK: 1");

  std::vector<fs::path> aside;
  for (auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("queue.json.bad-")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), corrupt);
  auto now = relay::parse_queue(read_file(folder / "queue.json"));
  ASSERT_TRUE(now);
  EXPECT_EQ(bodies(*now), std::vector<std::string>{"new"});
}

}  // namespace
}  // namespace tarvo
