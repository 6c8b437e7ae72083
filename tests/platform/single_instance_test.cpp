// The single-instance guard across processes: the first copy holds it, a
// later copy hands its arguments and folder over on the first copy's GLib
// main loop, a dead copy's lock and socket don't block the next start, and a
// held lock that nobody answers lets the new copy start.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/single_instance.h"

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kId = "app.tarvo.desk.test";

// A private runtime folder for one test, named by XDG_RUNTIME_DIR.
class RuntimeDir {
 public:
  RuntimeDir() {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    std::string pattern = (fs::temp_directory_path() / "tarvo-si-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RuntimeDir() {
    if (old_) setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path file(const std::string& suffix) const { return path_ / (std::string(kId) + suffix); }

 private:
  fs::path path_;
  std::optional<std::string> old_;
};

int outcome_code(const Claim& claim) {
  switch (claim.outcome) {
    case ClaimOutcome::handed_over: return claim.guard ? 3 : 0;
    case ClaimOutcome::no_listener: return 1;
    case ClaimOutcome::first: return 2;
  }
  return 4;
}

// Runs `body` in a child process, which ends with its result and without
// running this process's destructors.
pid_t spawn(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// A child that claims the guard with `self` and exits with outcome_code.
pid_t spawn_claim(HandOver self) {
  return spawn([self] { return outcome_code(claim_single_instance(kId, self)); });
}

struct Child {
  explicit Child(pid_t p) : pid(p) {}
  pid_t pid;
  std::optional<int> code;
  bool ended() {
    if (code) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code.has_value();
  }
};

// Runs the default main context until `done` holds; gives up after a long
// hang guard so a broken guard fails instead of hanging the suite.
bool pump_until(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + 30s;
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

TEST(SingleInstance, ASecondProcessHandsItsArgumentsAndFolderToTheFirst) {
  RuntimeDir dir;
  Claim first = claim_single_instance(kId, HandOver{});
  ASSERT_EQ(first.outcome, ClaimOutcome::first);
  ASSERT_TRUE(first.guard);
  std::vector<HandOver> received;
  first.guard->serve([&](const HandOver& h) { received.push_back(h); });

  // Owner-only files.
  struct stat st;
  ASSERT_EQ(stat(dir.file(".sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(stat(dir.file(".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  Child second{spawn_claim(HandOver{{"--autostart", "two words", "\xc3\xa9t\xc3\xa9"}, "/srv/front desk"})};
  ASSERT_TRUE(pump_until([&] { return second.ended(); }));
  EXPECT_EQ(second.code, 0) << "0 handed over, 1 no listener, 2 first";
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"--autostart", "two words", "\xc3\xa9t\xc3\xa9"}));
  EXPECT_EQ(received[0].cwd, "/srv/front desk");

  // The guard is held for as long as it lives: a third copy hands over too.
  Child third{spawn_claim(HandOver{{}, "/"})};
  ASSERT_TRUE(pump_until([&] { return third.ended(); }));
  EXPECT_EQ(third.code, 0);
  EXPECT_EQ(received.size(), 2u);
}

TEST(SingleInstance, ADeadCopysLockAndSocketDoNotBlockTheNextStart) {
  RuntimeDir dir;
  // A copy that ends without cleaning up, as after a crash.
  Child dead{spawn([] {
    auto* kept = new Claim(claim_single_instance(kId, HandOver{}));  // never released
    return outcome_code(*kept);
  })};
  ASSERT_TRUE(pump_until([&] { return dead.ended(); }));
  ASSERT_EQ(dead.code, 2);
  ASSERT_TRUE(fs::exists(dir.file(".sock")));

  Claim next = claim_single_instance(kId, HandOver{});
  ASSERT_EQ(next.outcome, ClaimOutcome::first);
  ASSERT_TRUE(next.guard);
  int received = 0;
  next.guard->serve([&](const HandOver&) { ++received; });

  Child later{spawn_claim(HandOver{{"--autostart"}, "/"})};
  ASSERT_TRUE(pump_until([&] { return later.ended(); }));
  EXPECT_EQ(later.code, 0);
  EXPECT_EQ(received, 1);
}

TEST(SingleInstance, AHeldLockThatNobodyAnswersLetsTheNewCopyStart) {
  enum class Holder { no_socket, stale_socket, silent_listener };
  for (Holder holder : {Holder::no_socket, Holder::stale_socket, Holder::silent_listener}) {
    SCOPED_TRACE(static_cast<int>(holder));
    RuntimeDir dir;
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    std::string lock_path = dir.file(".lock"), socket_path = dir.file(".sock");
    // Another process holds the lock, with the socket in the given state.
    Child other{spawn([&]() -> int {
      close(ready[0]);
      close(release[1]);
      int lock = open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
      if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) return 10;
      if (holder != Holder::no_socket) {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 11;
        if (holder == Holder::stale_socket) close(s);
        if (holder == Holder::silent_listener && listen(s, 4) != 0) return 12;
      }
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) return 13;
      (void)read(release[0], &byte, 1);  // until the parent closes its end
      return 0;
    })};
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the holder did not start";

    // The silent listener accepts the connection and never answers: only the
    // wait ends it, so this case waits less than a real start would.
    auto wait = holder == Holder::silent_listener ? 300ms : kHandOverWait;
    Claim claim = claim_single_instance(kId, HandOver{{"--autostart"}, "/"}, wait);
    EXPECT_EQ(claim.outcome, ClaimOutcome::no_listener);
    EXPECT_FALSE(claim.guard);

    close(release[1]);
    close(ready[0]);
    ASSERT_TRUE(pump_until([&] { return other.ended(); }));
    EXPECT_EQ(other.code, 0);
  }
}

// Sends `payload` on a plain connection and returns all that comes back.
std::string exchange(const fs::path& socket_path, const std::string& payload, bool end_writes) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(s);
    return "connect failed";
  }
  std::size_t sent = 0;
  while (sent < payload.size()) {
    ssize_t n = send(s, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the other side gave up on us
    sent += static_cast<std::size_t>(n);
  }
  if (end_writes) shutdown(s, SHUT_WR);
  std::string reply;
  char chunk[64];
  ssize_t n;
  while ((n = recv(s, chunk, sizeof chunk, 0)) > 0) reply.append(chunk, static_cast<std::size_t>(n));
  close(s);
  return reply;
}

TEST(SingleInstance, MalformedHandOversAreDroppedWithoutCallingBack) {
  RuntimeDir dir;
  Claim first = claim_single_instance(kId, HandOver{});
  ASSERT_TRUE(first.guard);
  std::vector<HandOver> received;
  first.guard->serve([&](const HandOver& h) { received.push_back(h); });

  struct Case {
    std::string name, payload;
    bool end_writes;
  } cases[] = {
      {"not json", "hello\n", false},
      {"no args",
       R"({"cwd":"/"})"
       "\n",
       false},
      {"args not texts",
       R"({"args":[1],"cwd":"/"})"
       "\n",
       false},
      {"cwd not a text",
       R"({"args":[],"cwd":7})"
       "\n",
       false},
      {"not an object", "[]\n", false},
      {"no end of line", R"({"args":[],"cwd":"/"})", true},
      {"too long", std::string(300 * 1024, 'a'), false},
  };
  auto run = [&](const std::string& payload, bool end_writes) {
    std::string reply;
    std::atomic<bool> finished{false};
    std::thread client([&] {
      reply = exchange(dir.file(".sock"), payload, end_writes);
      finished = true;
    });
    bool done = pump_until([&] { return finished.load(); });
    client.join();
    EXPECT_TRUE(done);
    return reply;
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.payload, c.end_writes), "") << c.name;
  EXPECT_TRUE(received.empty());

  EXPECT_EQ(run(R"({"args":["--autostart"],"cwd":"/tmp"})"
                "\n",
                false),
            "ok\n");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args, std::vector<std::string>{"--autostart"});
  EXPECT_EQ(received[0].cwd, "/tmp");
}

TEST(SingleInstance, FolderIsTheRuntimeFolderElseAPrivateOneInTmp) {
  RuntimeDir dir;
  std::string own_tmp = "/tmp/tarvo-" + std::to_string(geteuid());
  fs::path file = dir.path() / "a-file";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  struct Case {
    std::optional<std::string> runtime;
    std::string expected;
  } cases[] = {
      {dir.path().string(), dir.path().string()},
      {std::nullopt, own_tmp},
      {"", own_tmp},
      {file.string(), own_tmp},
      {"relative/folder", own_tmp},
      {(dir.path() / "missing").string(), own_tmp},
  };
  for (const auto& c : cases) {
    if (c.runtime) setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(single_instance_dir(), c.expected) << c.runtime.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tarvo::platform
