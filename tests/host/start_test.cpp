// The host commands and the start sequence against the test package: the
// status and its events, the generation rule, every start failure, the
// application key, seeding, cache files, the tunnel request, and stopping.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>

#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "host/gateway.h"
#include "host/host_harness.h"
#include "host/http_client.h"
#include "host/php.h"
#include "host/start.h"
#include "util/file.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

const json kOff = {{"phase", "off"},  {"serving", false}, {"localUrl", nullptr}, {"publicUrl", nullptr},
                   {"mode", nullptr}, {"error", nullptr}, {"detail", nullptr}};

json online_status() {
  json s = kOff;
  s["phase"] = "online";
  s["serving"] = true;
  s["localUrl"] = "http://127.0.0.1:47620";
  return s;
}

json error_status(const char* code, json detail) {
  json s = kOff;
  s["phase"] = "error";
  s["error"] = code;
  s["detail"] = std::move(detail);
  return s;
}

const json kNoShare = {{"tunnel", nullptr}, {"share", false}};

// A fresh harness must answer kOff key for key: dump_json compares the text, so the key order
// counts too. Pointing TARVO_SERVER_BUNDLE at a path that does not exist turns host_available to
// false. None of these queries may emit an event.
TEST(HostCommands, AFreshProgramIsOffAndSeesThePackage) {
  HostHarness h;
  EXPECT_EQ(dump_json(h.call("host_status")), dump_json(kOff)) << "keys in their order";
  EXPECT_EQ(h.call("host_available"), true);
  setenv("TARVO_SERVER_BUNDLE", (h.dir.path() / "nothing").c_str(), 1);
  EXPECT_EQ(h.call("host_available"), false);
  EXPECT_TRUE(h.events().empty());
}

TEST(HostCommands, StartServesThroughTheGatewayAndStopEndsEverything) {
  HostHarness h;
  json preparing = kOff;
  preparing["phase"] = "preparing";
  // host_start answers at once with the preparing status, before the work is done; wait_settled
  // then gives the status the start ends in.
  EXPECT_EQ(h.call("host_start", kNoShare), preparing);
  EXPECT_EQ(h.wait_settled(), online_status());
  auto events = h.events();
  // At least two events are expected: the preparing status first and the online status last, with
  // any others in between.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), preparing);
  EXPECT_EQ(events.back(), online_status());

  // The gateway on kGatewayPort must answer both a known route and an arbitrary path. So the
  // health check and the echo of "/somewhere" both go through it to the workers.
  EXPECT_EQ(h.php_workers().size(), 4u) << "four PHP workers";
  auto health = http_get(kGatewayPort, "/api/health");
  ASSERT_EQ(health.status, 200) << health.error;
  EXPECT_EQ(json::parse(health.body)["server"], "gym-pc");
  EXPECT_EQ(json::parse(http_get(kGatewayPort, "/somewhere").body)["path"], "/somewhere");
  // An exchange that the gateway closes first leaves its side in TIME_WAIT.
  HttpRequest closing;
  closing.target = "/echo";
  closing.headers = {{"Connection", "close"}};
  EXPECT_EQ(http_exchange(kGatewayPort, closing).status, 200);

  // Events are cleared here so that the stop's single kOff event is the only one left to compare.
  h.clear_events();
  EXPECT_EQ(h.call("host_stop"), kOff);
  EXPECT_EQ(h.events(), std::vector<json>{kOff});
  // host_stop is checked as blocking: once it answers, no PHP process is left and the gateway no
  // longer answers 200.
  EXPECT_TRUE(h.php_processes().empty()) << "host_stop returns after the workers ended";
  EXPECT_NE(http_get(kGatewayPort, "/api/health").status, 200);

  // The listener is taken again at once.
  h.call("host_start", kNoShare);
  EXPECT_EQ(h.wait_settled(), online_status());

  // The start log holds the artisan commands of both starts. The first start runs migrate and both
  // seeders. The second start runs only migrate, because seeded-version already holds 1.11.2.
  EXPECT_EQ(h.start_log(),
            "migrate --force --no-interaction\n"
            "db:seed --class=RolesAndPermissionsSeeder --force --no-interaction\n"
            "db:seed --class=ExerciseSeeder --force --no-interaction\n"
            "migrate --force --no-interaction\n")
      << "the seeders run once per program version";
  // The marker holds the version with no line end; a marker that differs even by a trailing
  // newline makes the seeders run again.
  EXPECT_EQ(read_text(h.data / "seeded-version"), "1.11.2");
}

// The slow-migrate file keeps the first start busy in its migration, so the second host_start
// arrives while it is still running.
TEST(HostCommands, AStartWhileBusyAnswersTheCurrentStatus) {
  HostHarness h;
  write_file(h.package / "slow-migrate", "500");
  auto first = h.call("host_start", kNoShare);
  auto second = h.call("host_start", json::object());
  EXPECT_EQ(second, first) << "the tunnel settings of the second call are dropped";
  EXPECT_EQ(h.wait_settled(), online_status()) << "no tunnel was asked for by the first call";
  // find and rfind give the same position only when "migrate" occurs once in the log. That proves
  // the second call started nothing of its own.
  EXPECT_EQ(h.artisan_log().find("migrate"), h.artisan_log().rfind("migrate")) << "one start only";
}

// The tunnel request is checked against TARVO_NO_TUNNEL and the share flag. Only the exact value
// "1" suppresses the tunnel; "11" and "0" do not. An empty object or a null share still asks for a
// tunnel, and so does a named tunnel with a token. In this environment each such request settles
// as cloudflared_missing.
TEST(HostCommands, TheTunnelRequest) {
  HostHarness h;
  // Unlike a start failure, a tunnel failure keeps serving true and the local URL, so the expected
  // status is built from the online one.
  json missing = online_status();
  missing["phase"] = "error";
  missing["error"] = "cloudflared_missing";
  struct Case {
    json args;
    const char* no_tunnel;  // TARVO_NO_TUNNEL, nullptr: unset
    json expected;
  } cases[] = {
      {kNoShare, nullptr, online_status()},
      {json::object(), nullptr, missing},
      {{{"share", nullptr}}, nullptr, missing},
      {{{"share", true}}, "1", online_status()},
      {{{"share", true}}, "11", missing},
      {{{"share", true}}, "0", missing},
      {{{"tunnel", {{"token", "t0k"}, {"hostname", " gym.example "}}}, {"share", true}}, nullptr, missing},
      {{{"tunnel", nullptr}, {"share", false}}, "1", online_status()},
  };
  for (const auto& c : cases) {
    // The variable is unset when a case gives nullptr, so that an earlier case's value cannot
    // carry over.
    if (c.no_tunnel) setenv("TARVO_NO_TUNNEL", c.no_tunnel, 1);
    else unsetenv("TARVO_NO_TUNNEL");
    // Each case begins from off, so every case makes a fresh start and not a start-while-busy.
    h.call("host_stop");
    h.call("host_start", c.args);
    EXPECT_EQ(h.wait_settled(), c.expected) << c.args.dump() << " " << (c.no_tunnel ? c.no_tunnel : "unset");
    // Whatever the tunnel outcome, the local gateway must answer the health check.
    EXPECT_EQ(http_get(kGatewayPort, "/api/health").status, 200) << "the local server serves";
  }

  // After the tunnel failed the local server still serves; the next start
  // stops it before starting anew.
  unsetenv("TARVO_NO_TUNNEL");
  h.call("host_stop");
  h.call("host_start", json::object());
  ASSERT_EQ(h.wait_settled(), missing);
  // The pids of the four workers left after the tunnel failure are kept. The next start must
  // replace every one of them, not reuse them.
  auto before = h.php_workers();
  ASSERT_EQ(before.size(), 4u);
  h.call("host_start", kNoShare);
  EXPECT_EQ(h.wait_settled(), online_status());
  auto after = h.php_workers();
  EXPECT_EQ(after.size(), 4u);
  // std::count of 0 for each old pid shows that none of the previous workers survives into the new
  // set of four.
  for (pid_t p : before) EXPECT_EQ(std::count(after.begin(), after.end(), p), 0) << "old worker " << p;
}

// These arguments are rejected by the command bridge before host_start runs. The answer is not ok
// and carries the deserializer's message naming the field. The cases are a wrong type for the
// token, a missing hostname, a string where the struct is expected, and a string where a boolean
// is expected.
TEST(HostCommands, MalformedArgumentsAreAnsweredByTheBridge) {
  HostHarness h;
  struct Case {
    json args;
    std::string answer;
  } cases[] = {
      {{{"tunnel", {{"token", 7}, {"hostname", "h"}}}},
       "invalid args `tunnel` for command `host_start`: invalid type: integer `7`, expected a string"},
      {{{"tunnel", {{"token", "t"}}}}, "invalid args `tunnel` for command `host_start`: missing field `hostname`"},
      {{{"tunnel", "t"}},
       "invalid args `tunnel` for command `host_start`: invalid type: string \"t\", expected struct NamedTunnel"},
      {{{"share", "yes"}},
       "invalid args `share` for command `host_start`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    // h.test->call gives the raw answer with its ok flag and value, where h.call gives only the
    // value.
    auto answer = h.test->call("host_start", c.args);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, c.answer);
  }
  // After four rejected calls the host is still off: no rejected argument starts anything.
  EXPECT_EQ(h.call("host_status"), kOff) << "nothing was started";
}

// Each case breaks one thing in a fresh harness. It then checks the error code, that serving and
// localUrl are cleared, the case's detail, that the last event equals the settled status, and that
// no PHP process remains.
TEST(HostStart, FailuresAreReportedWithTheirCodeAndDetail) {
  // The failing migration writes 500 'h' characters followed by this 1500-character tail, 2000 in
  // all. The detail must be exactly the last 1500, so the 'h' prefix must be cut off.
  const std::string tail(1500, 't');
  struct Case {
    const char* name;
    std::function<void(HostHarness&)> arrange;
    const char* code;
    std::function<void(const json& detail, HostHarness&)> check_detail;
  } cases[] = {
      {"no package", [](HostHarness& h) { fs::remove(h.package / "api" / "artisan"); }, "runtime_missing",
       [](const json& d, HostHarness&) { EXPECT_EQ(d, nullptr); }},
      {"data folder is a file", [](HostHarness& h) { write_file(h.data, "not a folder"); }, "prepare_failed",
       [](const json& d, HostHarness& h) {
         // With the data folder being a regular file, creating storage/app/public under it fails
         // with ENOTDIR. The detail is that path followed by the system's error text.
         EXPECT_EQ(d, (h.data / "storage" / "app" / "public").string() + ": Not a directory");
       }},
      {"migration fails", [&](HostHarness& h) { write_file(h.package / "fail-migrate", std::string(500, 'h') + tail); },
       "migrate_failed", [&](const json& d, HostHarness&) { EXPECT_EQ(d, tail) << "the last 1500 characters"; }},
      {"a seeder fails", [](HostHarness& h) { write_file(h.package / "fail-db:seed", "seeding broke"); },
       "migrate_failed",
       [](const json& d, HostHarness& h) {
         // A seeder failure is reported under migrate_failed with the seeder's output as the
         // detail.
         EXPECT_EQ(d, "seeding broke");
         // No marker is written, so the seeders run again at the next start.
         EXPECT_FALSE(fs::exists(h.data / "seeded-version"));
       }},
      {"a worker never answers",
       [](HostHarness& h) {
         // never-listen makes the workers run without accepting connections. The 1.5 s
         // ready_timeout makes the start give up quickly.
         write_file(h.package / "never-listen", "");
         h.host().options.ready_timeout = std::chrono::milliseconds(1500);
       },
       "server_failed",
       [](const json& d, HostHarness& h) {
         // The worker's port varies, so the detail is matched with a pattern that accepts any port
         // number.
         EXPECT_TRUE(std::regex_match(
             d.get<std::string>(),
             std::regex(R"(PHP did not start on 127\.0\.0\.1:\d+ \(it is running but does not accept connections\))")))
             << d;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostHarness h;
    c.arrange(h);
    h.call("host_start", kNoShare);
    json status = h.wait_settled();
    EXPECT_EQ(status["phase"], "error");
    EXPECT_EQ(status["error"], c.code);
    EXPECT_EQ(status["serving"], false);
    EXPECT_EQ(status["localUrl"], nullptr);
    c.check_detail(status["detail"], h);
    EXPECT_EQ(h.events().back(), status);
    EXPECT_TRUE(h.php_processes().empty()) << "nothing of a failed start keeps running";
    // Where the data folder can be made, the start's log says what failed.
    if (auto log = read_whole_file(h.data / "storage" / "logs" / "host-start.log")) {
      EXPECT_NE(log->find(std::string(" ms: failed: ") + c.code), std::string::npos) << *log;
    } else {
      // Only the runtime_missing and prepare_failed cases may lack a start log; for prepare_failed
      // the data folder cannot hold the logs folder.
      EXPECT_TRUE(c.code == std::string("runtime_missing") || c.code == std::string("prepare_failed"))
          << "no start log";
    }
  }
}

// A socket of another program on the gateway's address.
int hold_gateway_port() {
  // SO_REUSEADDR lets this socket bind the port even while an earlier test's connection on it is
  // still in TIME_WAIT.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kGatewayPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // -1 reports a failed bind or listen, and the callers assert that the result is not negative.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(HostStart, AnotherListenerOnTheGatewayPortIsPortBusy) {
  HostHarness h;
  // A 600 ms port_wait makes the start give up on the held port soon. The detail names the address
  // and the system's error text.
  h.host().options.port_wait = std::chrono::milliseconds(600);
  int fd = hold_gateway_port();
  ASSERT_GE(fd, 0);
  h.call("host_start", kNoShare);
  EXPECT_EQ(h.wait_settled(), error_status("port_busy", "127.0.0.1:47620: Address already in use"));
  EXPECT_TRUE(h.php_processes().empty());
  ::close(fd);
}

TEST(HostStart, APortHeldForAMomentIsWaitedFor) {
  HostHarness h;
  // With a five-minute port_wait, the start keeps trying the held port long enough for the test to
  // release it.
  h.host().options.port_wait = std::chrono::minutes(5);
  int fd = hold_gateway_port();
  ASSERT_GE(fd, 0);
  h.call("host_start", kNoShare);
  // The seeders' mark is written just before the gateway's port is taken:
  // the port is let go only once the start is trying it.
  ASSERT_TRUE(wait_until(std::chrono::seconds(120), [&] { return fs::exists(h.data / "seeded-version"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::close(fd);
  // Only serving is checked, and the dump of the whole status shows what else the start settled
  // in.
  const json settled = h.wait_settled();
  EXPECT_EQ(settled["serving"], true) << settled.dump();
}

TEST(HostStart, AStaleStartStopsWhatItBuiltAndNeverBlocksTheNext) {
  HostHarness h;
  // The workers take a minute to listen: the start is stopped while it waits
  // for them, holding the gateway port, and a new start follows at once.
  write_file(h.package / "slow-listen", "60");
  h.call("host_start", kNoShare);
  // Each worker is its launcher and the launcher's sleep meanwhile.
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] { return h.php_processes().size() == 8; }));
  const auto stale_workers = h.php_processes();
  EXPECT_EQ(h.call("host_stop"), kOff);
  // Without slow-listen, the new start's workers listen at once and the start does not wait a
  // minute.
  fs::remove(h.package / "slow-listen");
  h.clear_events();
  h.call("host_start", kNoShare);
  // Well before their minute is up: stopped, not waited for.
  EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] {
    return std::all_of(stale_workers.begin(), stale_workers.end(), process_gone);
  })) << "the stale start stopped its workers without waiting for them";
  // The new start settles online rather than port_busy, so the stopped start must have let go of
  // the gateway port.
  EXPECT_EQ(h.wait_settled(), online_status()) << "not port_busy";
  EXPECT_EQ(h.php_workers().size(), 4u);
  for (const auto& e : h.events()) EXPECT_NE(e["error"], "port_busy");

  // Stopped during its migration: the start finishes the run, then reports
  // nothing and builds nothing.
  write_file(h.package / "slow-migrate", "700");
  h.call("host_stop");
  h.call("host_start", kNoShare);
  // The stop is timed to land after the artisan log shows that the stale start's migration has
  // begun.
  ASSERT_TRUE(wait_until(std::chrono::seconds(5),
                         [&] { return fs::exists(h.data / "artisan.log") && h.artisan_log().size() > 0; }));
  h.clear_events();
  EXPECT_EQ(h.call("host_stop"), kOff);
  // This wait leaves the stale start time to finish its run and to try to report, before the
  // status and events are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(h.call("host_status"), kOff);
  EXPECT_EQ(h.events(), std::vector<json>{kOff}) << "the stale start's reports are dropped";
  EXPECT_TRUE(h.php_processes().empty());
}

// stop_host_on_exit emits no event, whether the host is off or online, yet it ends the workers and
// leaves the status at kOff.
TEST(HostStart, TheExitStopEndsTheServerWithoutAnEvent) {
  HostHarness h;
  stop_host_on_exit(h.host());
  EXPECT_TRUE(h.events().empty());
  h.call("host_start", kNoShare);
  ASSERT_EQ(h.wait_settled(), online_status());
  h.clear_events();
  stop_host_on_exit(h.host());
  EXPECT_TRUE(h.events().empty());
  EXPECT_TRUE(h.php_processes().empty());
  EXPECT_EQ(h.call("host_status"), kOff);
}

// A marker of "1.11.2\n" differs from the version only by the line end. The seeders still run, and
// the marker is then rewritten without it.
TEST(HostStart, SeedersRunAgainWhenTheMarkerDiffersByteForByte) {
  HostHarness h;
  write_file(h.data / "seeded-version", "1.11.2\n");
  h.call("host_start", kNoShare);
  ASSERT_EQ(h.wait_settled(), online_status());
  EXPECT_NE(h.artisan_log().find("db:seed --class=RolesAndPermissionsSeeder"), std::string::npos);
  EXPECT_EQ(read_text(h.data / "seeded-version"), "1.11.2");
}

// ---- single steps ----

std::string key_of(std::size_t bytes) {
  // The content of the key does not matter, only its length, so every byte is the same filler.
  std::string raw(bytes, '\x5a');
  // sodium_base64_ENCODED_LEN includes the terminating nul, so out.data() is a complete C string
  // for the concatenation below.
  std::vector<char> out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return std::string("base64:") + out.data();
}

// This accepts only "base64:" followed by base64 that decodes to exactly 32 bytes. The 7 skips the
// prefix. Invalid characters make the decode fail, and key_of(33) decodes to 33 bytes and is
// rejected.
bool decodes_to_32(const std::string& key) {
  if (key.rfind("base64:", 0) != 0) return false;
  unsigned char bin[64];
  std::size_t len = 0;
  return sodium_base642bin(bin, sizeof bin, key.data() + 7, key.size() - 7, nullptr, &len, nullptr,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         len == 32;
}

// A key is kept when it is a valid 32-byte key, even with whitespace or a line end around it. It
// is replaced when the file is absent, empty, or has no prefix. It is also replaced when its
// characters are invalid or it decodes to 16 or 33 bytes. The result is true exactly when a new
// key was written.
TEST(AppKey, KeptWhenValidAndReplacedWhole) {
  const std::string valid = key_of(32);
  struct Case {
    std::optional<std::string> before;  // nullopt: no file
    bool kept;
  } cases[] = {
      {std::nullopt, false},         {valid, true},          {valid + "\n", true},
      {"  " + valid + "\r\n", true}, {key_of(16), false},    {key_of(33), false},
      {valid.substr(7), false},      {"base64:!!!!", false}, {"", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "app.key";
    if (c.before) write_file(file, *c.before);
    // A leftover .part file is planted in every case, so each replacement must write through it
    // and leave none behind.
    write_file(dir.path() / "app.key.part", "left over");
    auto result = ensure_app_key(dir.path());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, !c.kept) << (c.before ? *c.before : "(none)");
    if (c.kept) {
      // A kept key is left untouched, whitespace and line ends included.
      EXPECT_EQ(read_text(file), *c.before) << "not rewritten";
    } else {
      EXPECT_TRUE(decodes_to_32(read_text(file))) << read_text(file);
      EXPECT_FALSE(fs::exists(dir.path() / "app.key.part")) << "written through the .part file";
    }
  }
  TempDir dir;
  // When the folder does not exist, no key can be written, and the error names the key and the
  // system's error text.
  auto failed = ensure_app_key(dir.path() / "missing");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "app key: No such file or directory");
}

// Both cache folders get the same six names. Only the lowercase .php files directly in each folder
// are deleted. An uppercase extension, a .php.bak, a file with no extension and a .php file in a
// subfolder all stay.
TEST(CacheFiles, OnlyPhpFilesAtTheTopAreDeleted) {
  TempDir dir;
  ServerPaths paths;
  paths.data_dir = dir.path() / "data";
  paths.api_dir = dir.path() / "api";
  for (const fs::path& folder : {paths.data_dir / "cache", paths.api_dir / "bootstrap" / "cache"}) {
    for (const char* name : {"routes-v7.php", "config.php", "KEEP.PHP", "notes.php.bak", "readme", "sub/x.php"})
      write_file(folder / name, "x");
  }
  clear_php_caches(paths);
  for (const fs::path& folder : {paths.data_dir / "cache", paths.api_dir / "bootstrap" / "cache"}) {
    EXPECT_FALSE(fs::exists(folder / "routes-v7.php"));
    EXPECT_FALSE(fs::exists(folder / "config.php"));
    for (const char* kept : {"KEEP.PHP", "notes.php.bak", "readme", "sub/x.php"})
      EXPECT_TRUE(fs::exists(folder / kept)) << folder << " " << kept;
  }
}

}  // namespace
}  // namespace tarvo
