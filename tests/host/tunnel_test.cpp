// The tunnel against a fake client (tunnel/cloudflared) that prints scripted
// lines on its error output: where the client is found, its command line and
// environment, the public address and the phases it leads to, the end of
// the client, and the generation rule for stopped starts.
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "host/fake_package.h"
#include "host/host.h"
#include "host/host_harness.h"
#include "host/support.h"
#include "host/tunnel.h"
#include "platform/system.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
using namespace std::chrono_literals;

// The fake client program (fake_cloudflared.cpp).
const fs::path kFakeClient = TARVO_FAKE_CLOUDFLARED;
// Its file name where the tunnel looks for it.
const std::string kClientFile = platform::executable_name(kCloudflaredName);

// A registration line as the client prints it. In the cases below a quick tunnel goes online once
// both this and an address have been seen, in either order, and a named tunnel goes online at its
// first registration; without an address a quick tunnel never goes online.
const char* kRegistered =
    "2024-05-01T10:00:01Z INF Registered tunnel connection connIndex=0 connection=4f0c event=0 ip=198.41.200.13 "
    "location=ams01 protocol=quic";

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied into a string before set_env runs, because a later setenv may
  // invalidate the pointer that getenv returned. When the variable was unset, old_ stays empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_env(name, value);
  }
  // With no old value the variable is removed rather than set to "", so an unset variable ends the
  // scope unset.
  ~ScopedEnv() { set_env(name_.c_str(), old_ ? old_->c_str() : nullptr); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The fake client in a folder of its own, playing `steps`.
struct FakeClient {
  // Each client gets its own folder, so its pid, args and token files never mix with those of
  // another case.
  TempDir dir{"tarvo-tunnel-"};

  // The program is copied under the file name the tunnel searches for, and its permissions are
  // replaced with owner rwx so it can be run. The script is written last, before any start can
  // read it.
  explicit FakeClient(const std::vector<std::string>& steps) {
    fs::copy_file(kFakeClient, dir.path() / kClientFile);
    fs::permissions(dir.path() / kClientFile, fs::perms::owner_all, fs::perm_options::replace);
    play(steps);
  }
  // Steps are written one per line. The function can be called again between starts to give later
  // runs of the same copy a new script, as ThroughHostStartAndStop does.
  void play(const std::vector<std::string>& steps) {
    std::string script;
    for (const auto& s : steps) script += s + "\n";
    write_file(dir.path() / "script", script);
  }
  fs::path file(const char* name) const { return dir.path() / name; }
  // A pid file that lacks its final newline does not count as a start, so a pid that is still
  // being written is never read.
  bool started() const { return read_text(file("pid")).ends_with('\n'); }
  // std::stoll throws on a missing or empty file, so call this only once started() holds or the
  // run has returned.
  long long pid() const { return std::stoll(read_text(file("pid"))); }
  std::string args() const { return read_text(file("args")); }
  // Returns nullopt when no token file exists. CommandLineAndTokenEnvironment compares this
  // against the token the client should have received, which for a quick tunnel is none.
  std::optional<std::string> token() const {
    if (!fs::exists(file("token"))) return std::nullopt;
    return read_text(file("token"));
  }
  // Creates an empty file `name` in the client's folder. OutputAfterAStopChangesNothing pairs
  // release("go") with a "wait go" step in the script.
  void release(const char* name) const { write_file(file(name), ""); }
};

// Not even a zombie is left.
bool reaped(long long pid) { return process_reaped(pid); }

// A quick request carries no named-tunnel data. named() passes the token and host name exactly as
// given, so any trimming is left to the tunnel.
TunnelRequest quick() { return {TunnelKind::quick, std::nullopt}; }
TunnelRequest named(const char* token, const char* hostname) {
  return {TunnelKind::named, NamedTunnel{token, hostname}};
}

// Every TunnelHost publishes this local address. The quick command line passes it after --url, and
// timeline() checks that every event still carries it.
constexpr const char* kLocalUrl = "http://127.0.0.1:47620";

// A host whose start has just published its local server and wants a
// tunnel, with the client looked for in `client_dir` first.
struct TunnelHost {
  // run() always passes this generation. A host whose generation has moved on treats the start as
  // stale, as NoClientOrOneThatCannotStart checks with kGeneration + 1.
  static constexpr std::uint64_t kGeneration = 7;
  FakeShell shell;
  Host host;
  HostContext context;

  // Sets the host up as a start would leave it just before the tunnel: phase starting, serving,
  // with the local URL set. client_dir is the only resource folder, so the client is looked for
  // there.
  explicit TunnelHost(const fs::path& client_dir) {
    context.resource_dirs = {client_dir};
    host.generation = kGeneration;
    host.status.phase = HostPhase::starting;
    host.status.serving = true;
    host.status.local_url = kLocalUrl;
  }
  // Blocks until the start is over: either the client has ended, or the start found itself stale.
  void run(const TunnelRequest& request) { run_tunnel(host, shell, context, kGeneration, request); }

  // Takes shell.mutex because some tests run the start on another thread. Only "host-status"
  // events are kept.
  std::vector<json> events() {
    std::lock_guard lock(shell.mutex);
    std::vector<json> out;
    for (const auto& e : shell.events)
      if (e.event == "host-status") out.push_back(e.payload);
    return out;
  }
  // "phase|publicUrl|mode|error|detail" of each event, "-" for null; every
  // one of them must still be serving locally.
  std::vector<std::string> timeline() {
    // Example: a quick tunnel that has not yet seen an address gives "starting|-|quick|-|-".
    std::vector<std::string> out;
    for (const json& s : events()) {
      EXPECT_EQ(s["serving"], true) << s.dump();
      EXPECT_EQ(s["localUrl"], kLocalUrl) << s.dump();
      std::string line = s["phase"].get<std::string>();
      for (const char* key : {"publicUrl", "mode", "error", "detail"})
        line += "|" + (s[key].is_null() ? std::string("-") : s[key].get<std::string>());
      out.push_back(line);
    }
    return out;
  }
  // Read under host.mutex. OutputLinesDriveTheStatus compares this with the last event, so the
  // last published status must equal the host's final state.
  json status() {
    std::lock_guard lock(host.mutex);
    return to_json(host.status);
  }
  // Read under the lock, since a tunnel that has ended must have been cleared from the host.
  bool has_tunnel() {
    std::lock_guard lock(host.mutex);
    return host.tunnel.has_value();
  }
};

TEST(Tunnel, OutputLinesDriveTheStatus) {
  struct Case {
    const char* name;
    const char* quick_domain;  // TARVO_QUICK_TUNNEL_DOMAIN, nullptr: unset
    TunnelRequest request;
    std::vector<std::string> steps;
    std::vector<std::string> timeline;
  } cases[] = {
      {"an address framed by bars, then a registration; the client ends while online",
       nullptr,
       quick(),
       {"2024-05-01T10:00:00Z INF +------------------------------------------+",
        "2024-05-01T10:00:00Z INF |  https://calm-river-42.trycloudflare.com  |", kRegistered, "exit 0"},
       {"starting|-|quick|-|-", "starting|https://calm-river-42.trycloudflare.com|quick|-|-",
        "online|https://calm-river-42.trycloudflare.com|quick|-|-", "error|-|quick|tunnel_exited|-"}},
      {"the registration before the address; a later address replaces it",
       "tunnels.tarvo.test",
       quick(),
       {kRegistered, "INF |  https://first.tunnels.tarvo.test  |", "INF https://second.tunnels.tarvo.test\tnow",
        "2024-05-01T10:09:00Z ERR Connection terminated error=\"eof\"", "exit 1"},
       {"starting|-|quick|-|-", "starting|-|quick|-|-", "online|https://first.tunnels.tarvo.test|quick|-|-",
        "online|https://second.tunnels.tarvo.test|quick|-|-",
        "error|-|quick|tunnel_exited|2024-05-01T10:09:00Z ERR Connection terminated error=\"eof\""}},
      {"https addresses off the quick domain are ignored",
       "tunnels.tarvo.test",
       quick(),
       {"INF See https://developers.cloudflare.com/cloudflare-one/ for details",
        "INF |  https://x.trycloudflare.com  |", "INF https://tunnels.tarvo.test", kRegistered, "exit 0"},
       {"starting|-|quick|-|-", "starting|-|quick|-|-", "error|-|quick|tunnel_failed|-"}},
      {"error lines, then the end before any registration: the last error line, trimmed",
       nullptr,
       quick(),
       {"INF |  https://x.trycloudflare.com  |", "2024-05-01T10:00:02Z ERR first failure",
        "  2024-05-01T10:00:03Z ERR failed to request quick Tunnel \t", "2024-05-01T10:00:04Z INF retrying", "exit 1"},
       {"starting|-|quick|-|-", "starting|https://x.trycloudflare.com|quick|-|-",
        "error|-|quick|tunnel_failed|2024-05-01T10:00:03Z ERR failed to request quick Tunnel"}},
      {"a named tunnel publishes its trimmed host name and is online at its first registration",
       nullptr,
       named("t0k", "  gym.example.com \t"),
       {kRegistered, "INF Registered tunnel connection connIndex=1", "exit 0"},
       {"starting|https://gym.example.com|named|-|-", "online|https://gym.example.com|named|-|-",
        "online|https://gym.example.com|named|-|-", "error|-|named|tunnel_exited|-"}},
      {"lines with bytes that are not UTF-8 are read, not taken as the end",
       nullptr,
       quick(),
       {"\xff\xfe |  https://odd.trycloudflare.com  |", kRegistered, "2024 ERR caf\xe9 lost", "exit 1"},
       {"starting|-|quick|-|-", "starting|https://odd.trycloudflare.com|quick|-|-",
        "online|https://odd.trycloudflare.com|quick|-|-", "error|-|quick|tunnel_exited|2024 ERR caf\uFFFD lost"}},
  };
  // SCOPED_TRACE names the failing case. The domain scope is declared first, so it outlives both
  // the client and the host.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv domain("TARVO_QUICK_TUNNEL_DOMAIN", c.quick_domain);
    FakeClient client(c.steps);
    TunnelHost t(client.dir.path());
    t.run(c.request);
    EXPECT_EQ(t.timeline(), c.timeline);
    ASSERT_FALSE(t.events().empty());
    // The final host state must equal the last event that was sent.
    EXPECT_EQ(t.status(), t.events().back());
    EXPECT_FALSE(t.has_tunnel());
    // reaped() uses the pid the fake client wrote, after run() has returned.
    EXPECT_TRUE(reaped(client.pid())) << "the client is waited for";
  }
}

// The fake client writes its arguments one per line into "args", and writes a token file only when
// it receives a token.
TEST(Tunnel, CommandLineAndTokenEnvironment) {
  // A token in the program's own environment must not reach a quick tunnel.
  ScopedEnv inherited("TUNNEL_TOKEN", "inherited-token");
  struct Case {
    TunnelRequest request;
    std::string args;
    std::optional<std::string> token;
  } cases[] = {
      {quick(), "tunnel\n--no-autoupdate\n--url\nhttp://127.0.0.1:47620\n", std::nullopt},
      {named("eyJhIjoic2VjcmV0LXRva2VuIn0", "gym.example.com"), "tunnel\n--no-autoupdate\nrun\n",
       "eyJhIjoic2VjcmV0LXRva2VuIn0"},
  };
  for (const auto& c : cases) {
    // The client prints one error and exits at once, so run() returns without the test stopping
    // it.
    FakeClient client({"2024 ERR no route", "exit 1"});
    TunnelHost t(client.dir.path());
    ::testing::internal::CaptureStderr();
    t.run(c.request);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(client.args(), c.args);
    EXPECT_EQ(client.token(), c.token);
    // Only the named case carries a token. Neither the log nor any event may contain it.
    if (c.token) {
      EXPECT_EQ(logged.find(*c.token), std::string::npos) << "the token is never logged";
      for (const json& e : t.events()) EXPECT_EQ(e.dump().find(*c.token), std::string::npos) << e.dump();
    }
  }
}

// "close" shuts the client's error output while "sleep" keeps it running. The tunnel must still
// see the end, stop the client and wait for it.
TEST(Tunnel, AClientThatClosesItsOutputIsEndedAndWaitedFor) {
#ifdef _WIN32
  GTEST_SKIP() << "under wine the end of a running client's error output (fclose(stderr)) never reaches "
                  "the reading end of its pipe";
#endif
  FakeClient client({"INF |  https://calm.trycloudflare.com  |", kRegistered, "close", "sleep"});
  TunnelHost t(client.dir.path());
  t.run(quick());  // returns once the client has ended
  EXPECT_EQ(t.timeline().back(), "error|-|quick|tunnel_exited|-");
  EXPECT_FALSE(t.has_tunnel());
  EXPECT_TRUE(reaped(client.pid())) << "no client keeps publishing untracked";
}

TEST(Tunnel, NoClientOrOneThatCannotStart) {
  TempDir empty;
  // PATH holds only an empty folder, so the system search cannot find a client.
  ScopedEnv path("PATH", empty.path().string().c_str());
  struct Case {
    fs::path dir;
    std::string timeline;
  };
  // A missing client is reported before any mode is known, so the mode is null.
  std::vector<Case> cases{{empty.path(), "error|-|-|cloudflared_missing|-"}};
#ifndef _WIN32
  // A script whose interpreter is missing: the system's start failure text
  // is the POSIX one.
  FakeClient unstartable({});
  // The fake program is overwritten by a script whose interpreter does not exist. Starting it
  // fails with ENOENT, whose system message becomes the detail.
  write_file(unstartable.file(kClientFile.c_str()), "#!/nonexistent/interpreter\n");
  cases.push_back({unstartable.dir.path(), "error|-|-|tunnel_failed|" + std::system_category().message(ENOENT)});
#endif
  for (const auto& c : cases) {
    TunnelHost t(c.dir);
    t.run(quick());
    EXPECT_EQ(t.timeline(), std::vector<std::string>{c.timeline});

    // A second host with a later generation makes the same start stale. It must publish nothing
    // and leave the phase at "starting".
    TunnelHost stale(c.dir);
    stale.host.generation = TunnelHost::kGeneration + 1;
    stale.run(quick());
    EXPECT_TRUE(stale.events().empty()) << "a stale start writes nothing";
    EXPECT_EQ(stale.status()["phase"], "starting");
  }
}

TEST(Tunnel, OutputAfterAStopChangesNothing) {
  FakeClient client({"INF |  https://calm.trycloudflare.com  |", kRegistered, "wait go",
                     "INF |  https://late.trycloudflare.com  |", kRegistered, "2024 ERR late", "exit 1"});
  TunnelHost t(client.dir.path());
  // The start runs on its own thread because run() blocks while the client is alive.
  std::thread start([&] { t.run(quick()); });
  EXPECT_TRUE(wait_until(20s, [&] { return t.status()["phase"] == "online"; }));
  {
    std::lock_guard lock(t.host.mutex);
    client.release("go");
    if (t.host.tunnel) t.host.tunnel->wait();  // all its late output waits in the pipe
    reset_host(t.host);                        // as host_stop does
  }
  start.join();
  EXPECT_EQ(t.timeline(),
            (std::vector<std::string>{"starting|-|quick|-|-", "starting|https://calm.trycloudflare.com|quick|-|-",
                                      "online|https://calm.trycloudflare.com|quick|-|-"}));
  // "off" comes from reset_host, and the late lines after it change nothing.
  EXPECT_EQ(t.status()["phase"], "off");
  EXPECT_FALSE(t.has_tunnel());
}

TEST(Tunnel, AStaleAttachEndsTheClient) {
  FakeClient client({"INF |  https://calm.trycloudflare.com  |", "sleep"});
  TunnelHost t(client.dir.path());
  std::thread start;
  {
    std::lock_guard lock(t.host.mutex);
    start = std::thread([&] { t.run(quick()); });
    EXPECT_TRUE(wait_until(20s, [&] { return client.started(); }));
    reset_host(t.host);  // stopped before the client could be attached
  }
  start.join();
  EXPECT_TRUE(t.events().empty());
  EXPECT_FALSE(t.has_tunnel());
  ASSERT_TRUE(client.started());
  EXPECT_TRUE(reaped(client.pid()));
}

// The search relies on POSIX permission bits, symbolic links and a
// ':'-separated PATH.
#ifndef _WIN32
TEST(Tunnel, SearchOrder) {
  // folder puts a directory where the program should be, not_executable puts a file without
  // execute bits, and link puts a symbolic link to an executable file elsewhere.
  enum class Put { client, folder, not_executable, link };
  struct Case {
    std::vector<std::pair<const char*, Put>> put;
    const char* found;  // nullptr: none
  } cases[] = {
      {{{"path2", Put::client}}, "path2"},
      {{{"exe", Put::client}, {"res1", Put::client}, {"path1", Put::client}}, "exe"},
      {{{"res2", Put::client}, {"pf1", Put::client}}, "res2"},
      {{{"pf2", Put::client}, {"pf1", Put::client}, {"path1", Put::client}}, "pf1"},
      {{{"pf2", Put::client}, {"path1", Put::client}}, "pf2"},
      {{{"exe", Put::folder}, {"res1", Put::not_executable}, {"path1", Put::link}}, "path1"},
      {{{"exe", Put::folder}, {"res2", Put::not_executable}}, nullptr},
  };
  // The working directory is changed per case, so it is saved and restored before any expectation.
  const fs::path cwd = fs::current_path();
  for (const auto& c : cases) {
    TempDir root;
    const fs::path& r = root.path();
    // Empty and relative PATH entries are never searched.
    for (const fs::path& dir : {r, r / "relative"}) {
      write_file(dir / kCloudflaredName, "#!/bin/sh\n");
      fs::permissions(dir / kCloudflaredName, fs::perms::owner_all);
    }
    fs::current_path(r);
    // The PATH string starts with an empty entry, then has "relative", path1, another empty entry
    // and path2.
    CloudflaredSearch where{r / "exe",
                            {r / "res1", r / "res2"},
                            {r / "pf1", r / "pf2"},
                            ":relative:" + (r / "path1").string() + "::" + (r / "path2").string()};
    for (const auto& [spot, put] : c.put) {
      const fs::path target = r / spot / kCloudflaredName;
      fs::create_directories(r / spot);
      if (put == Put::folder) {
        fs::create_directories(target);
      } else if (put == Put::link) {
        // The link target is an executable file outside the searched folders, so only the link
        // itself can be found.
        write_file(r / "store" / kCloudflaredName, "#!/bin/sh\n");
        fs::permissions(r / "store" / kCloudflaredName, fs::perms::owner_all);
        fs::create_symlink(r / "store" / kCloudflaredName, target);
      } else {
        write_file(target, "#!/bin/sh\n");
        // Anything not marked as a client gets only read and write bits.
        fs::permissions(target,
                        put == Put::client ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
      }
    }
    auto found = find_cloudflared(where);
    fs::current_path(cwd);
    if (c.found) EXPECT_EQ(found, r / c.found / kCloudflaredName) << c.found;
    else EXPECT_FALSE(found.has_value()) << found->string();
  }
}

#endif

// One real start per kind of tunnel, with the client found on PATH; the stop
// ends the client before it answers. The host start runs the PHP package.
#ifndef _WIN32
TEST(Tunnel, ThroughHostStartAndStop) {
  FakeClient client({});
  // The client's folder is put ahead of the rest of PATH, so the host start finds this copy.
  const std::string path = client.dir.path().string() + ":" + std::getenv("PATH");
  ScopedEnv search("PATH", path.c_str());
  // The domain variable is removed, so addresses on the default quick domain are accepted.
  ScopedEnv domain("TARVO_QUICK_TUNNEL_DOMAIN", nullptr);
  HostHarness h;
  struct Case {
    json args;
    std::vector<std::string> steps;
    const char* public_url;
    const char* mode;
    std::optional<std::string> token;
  } cases[] = {
      {json::object(),
       {"INF |  https://gym-pc.trycloudflare.com  |", kRegistered, "sleep"},
       "https://gym-pc.trycloudflare.com",
       "quick",
       std::nullopt},
      {{{"tunnel", {{"token", "t0k-from-page"}, {"hostname", " gym.example.com "}}}},
       {kRegistered, "sleep"},
       "https://gym.example.com",
       "named",
       "t0k-from-page"},
  };
  for (const auto& c : cases) {
    // Each case plays new steps on the same copy. Removing the old pid and token files makes
    // started() and token() reflect only this case's client.
    client.play(c.steps);
    std::error_code ec;
    fs::remove(client.file("pid"), ec);
    fs::remove(client.file("token"), ec);
    h.call("host_start", c.args);
    // Waits until the start has left preparing and starting, whether it ends online or with an
    // error.
    json status = h.wait_status([](const json& s) { return s["phase"] != "preparing" && s["phase"] != "starting"; });
    EXPECT_EQ(status["phase"], "online") << status.dump();
    EXPECT_EQ(status["publicUrl"], c.public_url);
    EXPECT_EQ(status["mode"], c.mode);
    EXPECT_EQ(client.token(), c.token);
    ASSERT_TRUE(client.started());
    EXPECT_EQ(h.call("host_stop")["phase"], "off");
    // Both scripts end in "sleep", so the client is still running when host_stop is called. It
    // must have been ended and waited for by the time host_stop returns.
    EXPECT_TRUE(reaped(client.pid())) << "host_stop returns after the client ended";
  }
}
#endif

}  // namespace
}  // namespace tarvo
