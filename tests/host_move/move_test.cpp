// The gym move above the PHP runner: the export and file downloads against
// small local servers, the redirect and token rules, the move's failure
// texts, the import's outcome line and move.json.
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "host/fake_package.h"
#include "host/host.h"
#include "host/support.h"
#include "host_move/download.h"
#include "host_move/move.h"
#include "http/server.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
using namespace tarvo::host_move;
namespace fs = std::filesystem;

struct Seen {
  std::string target;
  std::map<std::string, std::string> headers;  // lower-case names
};

// A local server answering by path (without the query) from a table.
class FakeApi {
 public:
  std::map<std::string, http::Response> routes;
  std::function<void()> on_export;  // runs before the export is answered

  FakeApi() {
    auto started = http::Server::start("127.0.0.1", 0, {}, [this](http::Exchange& ex) {
      const auto& rq = ex.request();
      Seen seen{rq.target, {}};
      for (const auto& h : rq.headers) {
        std::string name = h.name;
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        seen.headers[name] = h.value;
      }
      std::string path = rq.target.substr(0, rq.target.find('?'));
      std::function<void()> hook;
      http::Response answer{404, "application/json", R"({"message":"Not found.","code":"not_found"})", {}};
      {
        std::lock_guard lock(mutex);
        requests.push_back(seen);
        if (auto it = routes.find(path); it != routes.end()) answer = it->second;
        if (path.ends_with("/export")) hook = on_export;
      }
      if (hook) hook();
      ex.respond(answer);
    });
    server = std::move(started).value();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server->port()); }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex);
    return requests;
  }
  void route(const std::string& path, unsigned status, std::string body, std::vector<http::Header> headers = {}) {
    std::lock_guard lock(mutex);
    routes[path] = http::Response{status, "application/octet-stream", std::move(body), std::move(headers)};
  }

  std::mutex mutex;
  std::vector<Seen> requests;
  std::unique_ptr<http::Server> server;
};

const char* kHeader = R"({"t":"_header","format":1,"exported_at":"2025-03-01T10:00:00Z","gym":{"id":7}})";

std::string file_line(const std::string& disk, const std::string& path) {
  return json{{"t", "_files"}, {"r", {{"disk", disk}, {"path", path}, {"sig", "s-" + path}}}}.dump();
}

struct MoveRun {
  TempDir dir{"tarvo-move-"};
  bool serving = true;
  std::vector<json> events;
  std::string artisan_output =
      R"(RESULT {"gym":{"id":7,"name":"Iron Gym"},"counts":{"gyms":1},"files":1,"token":"t0k"})";
  bool artisan_fails = false;
  std::vector<std::string> artisan_args;
  MoveEnv env;

  MoveRun() {
    env.paths.data_dir = dir.path() / "server";
    fs::create_directories(env.paths.data_dir);
    env.version = "1.11.2";
    env.serving = [this] { return serving; };
    env.progress = [this](std::string_view stage, std::uint64_t done, std::uint64_t total) {
      events.push_back({{"stage", stage}, {"done", done}, {"total", total}});
    };
    env.artisan = [this](const ServerPaths&, std::vector<std::string> args) -> Result<std::string> {
      artisan_args = args;
      // the files are there while the import runs
      seen_files.clear();
      for (auto& e : fs::recursive_directory_iterator(env.paths.data_dir / "move" / "files"))
        if (e.is_regular_file())
          seen_files[fs::relative(e.path(), env.paths.data_dir / "move" / "files").string()] = read_text(e.path());
      if (artisan_fails) return err(artisan_output);
      return artisan_output;
    };
  }
  std::map<std::string, std::string> seen_files;
  fs::path state_file() const { return env.paths.data_dir / "move.json"; }
};

TEST(GymMove, DownloadsTheExportAndItsFilesRunsTheImportAndRecordsTheCopy) {
  FakeApi api;
  const std::string base = "/api/v1/gyms/7%2F..%2Fx/move";
  api.route(base + "/export", 200,
            std::string(kHeader) + "\r\n" + R"({"t":"gyms","r":{"id":7}})" + "\n\nnot json\n" +
                file_line("public", "gyms/logo.png") + "\n" + file_line("public", "../escape.png") + "\n" +
                file_line("private", "x.png") + "\n" + file_line("local", "gone.png") + "\n" +
                R"({"t":"_files","r":{"disk":"public","path":"no-sig.png"}})" + "\n");
  api.route(base + "/file", 200, "PNG");
  MoveRun run;
  auto source = MoveSource{api.origin() + "///", "secret", "7/../x"};
  auto result = move_in(source, run.env);
  ASSERT_TRUE(result) << result.error();

  auto seen = api.seen();
  ASSERT_EQ(seen.size(), 3u) << "the export, then the two safe entries";
  EXPECT_EQ(seen[0].target, base + "/export");
  EXPECT_EQ(seen[1].target, base + "/file?disk=public&path=gyms%2Flogo.png&sig=s-gyms%2Flogo.png");
  EXPECT_EQ(seen[2].target, base + "/file?disk=local&path=gone.png&sig=s-gone.png");
  for (const auto& s : seen) {
    EXPECT_EQ(s.headers.at("authorization"), "Bearer secret");
    EXPECT_EQ(s.headers.at("accept"), "application/json");
    EXPECT_EQ(s.headers.at("x-corvel-desktop"), "1.11.2");
  }
  EXPECT_EQ(run.seen_files,
            (std::map<std::string, std::string>{{"public/gyms/logo.png", "PNG"}, {"local/gone.png", "PNG"}}));
  const fs::path work = run.env.paths.data_dir / "move";
  EXPECT_EQ(run.artisan_args, (std::vector<std::string>{"tarvo:import-gym", (work / "export.ndjson").string(),
                                                        "--files=" + (work / "files").string(), "--fresh", "--token"}));
  EXPECT_FALSE(fs::exists(work)) << "the work folder goes after a successful import";

  std::vector<json> want = {{{"stage", "download"}, {"done", 0}, {"total", 0}}};
  for (int j = 0; j <= 4; ++j) want.push_back({{"stage", "files"}, {"done", j}, {"total", 4}});
  want.push_back({{"stage", "import"}, {"done", 0}, {"total", 0}});
  EXPECT_EQ(run.events, want);

  EXPECT_EQ(to_json(*result), json::parse(R"({"state":{"gymId":"7/../x","gymName":"Iron Gym","state":"copied",
      "copiedAt":"2025-03-01T10:00:00Z"},"counts":{"gyms":1},"files":1,"token":"t0k"})"));
  EXPECT_EQ(read_text(run.state_file()), to_json(result->state).dump(2));
  EXPECT_FALSE(fs::exists(run.state_file().string() + ".part"));
}

TEST(GymMove, AFileAnswered404IsSkippedAndAnErrorStatusEndsTheMove) {
  struct Case {
    unsigned status;
    std::string body;
    std::string error;  // empty: the move succeeds
  } cases[] = {
      {404, R"({"message":"The file no longer exists.","code":"not_found"})", ""},
      {403, R"({"message":"This file reference is not valid.","code":"bad_signature"})",
       "bad_signature: This file reference is not valid."},
      {403, R"({"message":"No."})", "download_failed: HTTP 403 No."},
      {500, "<html>", "download_failed: HTTP 500 "},
  };
  for (const auto& c : cases) {
    FakeApi api;
    api.route("/api/v1/gyms/7/move/export", 200, std::string(kHeader) + "\n" + file_line("public", "a.png") + "\n");
    api.route("/api/v1/gyms/7/move/file", c.status, c.body);
    MoveRun run;
    auto result = move_in({api.origin(), "t", "7"}, run.env);
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_TRUE(run.seen_files.empty()) << "no file for a 404";
    } else {
      ASSERT_FALSE(result) << c.status;
      EXPECT_EQ(result.error(), c.error);
      EXPECT_FALSE(fs::exists(run.state_file())) << "a failed move leaves move.json as it was";
    }
  }
}

TEST(GymMove, RefusalsBeforeAndAtTheDownload) {
  FakeApi api;
  api.route("/api/v1/gyms/7/move/export", 200, "\n \nnot json\n");
  api.route("/api/v1/gyms/8/move/export", 403,
            R"({"message":"Only the gym owner can move the gym.","code":"forbidden"})");
  MoveRun run;
  EXPECT_EQ(move_in({api.origin(), "t", "7"}, run.env).error(), "download_failed: empty export");
  EXPECT_EQ(move_in({api.origin(), "t", "8"}, run.env).error(), "forbidden: Only the gym owner can move the gym.");
  EXPECT_EQ(move_in({"http://127.0.0.1:1", "t", "7"}, run.env).error().rfind("download_failed: ", 0), 0u);
  EXPECT_EQ(move_in({"ftp://example.test", "t", "7"}, run.env).error().rfind("download_failed: ", 0), 0u);

  ASSERT_TRUE(write_move_state(run.state_file(), {"7", "Iron", "live", "x"}));
  EXPECT_EQ(move_in({api.origin(), "t", "7"}, run.env).error(), "already_live");
  run.serving = false;
  EXPECT_EQ(move_in({api.origin(), "t", "7"}, run.env).error(), "not_serving");
  EXPECT_EQ(api.seen().size(), 2u) << "nothing requested once refused";
}

TEST(GymMove, TheImportsFailureReachesThePageAndKeepsTheWorkFolder) {
  FakeApi api;
  api.route("/api/v1/gyms/7/move/export", 200, std::string(kHeader) + "\n");
  MoveRun run;
  run.artisan_fails = true;
  run.artisan_output = "noise\nERROR {\"code\":\"move_schema\",\"message\":\"newer\"}\n";
  EXPECT_EQ(move_in({api.origin(), "t", "7"}, run.env).error(), "move_schema: newer");
  EXPECT_TRUE(fs::exists(run.env.paths.data_dir / "move" / "export.ndjson"));
  EXPECT_FALSE(fs::exists(run.state_file()));
}

TEST(ImportOutcome, Table) {
  struct Case {
    std::string output;
    std::optional<json> result;
    std::string error;
  } cases[] = {
      {"RESULT {\"files\":2}\n", json{{"files", 2}}, ""},
      {"ERROR {\"code\":\"x\"}\r\nRESULT {\"a\":1}\r\n", json{{"a", 1}}, ""},  // the last matching line wins
      {"RESULT {\"a\":1}\nERROR {\"code\":\"move_broken\",\"message\":\"m\"}\n", std::nullopt, "move_broken: m"},
      {"ERROR not json\n", std::nullopt, "import_failed: "},
      {"ERROR \n", std::nullopt, "import_failed: "},
      {"ERROR {\"message\":\"only\"}", std::nullopt, "import_failed: only"},
      {"  RESULT {}\n\n  PHP Fatal error  \n", std::nullopt, "import_failed: RESULT {}\n\n  PHP Fatal error"},
      {"", std::nullopt, "import_failed: "},
  };
  for (const auto& c : cases) {
    auto r = import_outcome(c.output);
    if (c.result) {
      ASSERT_TRUE(r) << c.output << r.error();
      EXPECT_EQ(*r, *c.result);
    } else {
      ASSERT_FALSE(r) << c.output;
      EXPECT_EQ(r.error(), c.error) << c.output;
    }
  }
  EXPECT_FALSE(import_outcome("RESULT {broken").ok()) << "the JSON reader's text";
}

TEST(MoveInResultJson, FilesAndTokenOnlyWhenWellFormed) {
  for (auto [files, want] : {std::pair{json(12.5), 0}, {json(-3), 0}, {json("4"), 0}, {json(4), 4}}) {
    FakeApi api;
    api.route("/api/v1/gyms/7/move/export", 200, std::string(kHeader) + "\n");
    MoveRun run;
    run.artisan_output = "RESULT " + json{{"files", files}}.dump();
    auto r = move_in({api.origin(), "t", "7"}, run.env);
    ASSERT_TRUE(r) << r.error();
    json j = to_json(*r);
    EXPECT_EQ(j["files"], want) << files;
    EXPECT_EQ(j["token"], nullptr);
    EXPECT_EQ(j["counts"], nullptr);
    EXPECT_EQ(j["state"]["gymName"], "");
  }
}

TEST(MoveFileTarget, Table) {
  const fs::path root = "/w/files";
  struct Case {
    std::string disk, path;
    bool ok;
  } cases[] = {
      {"public", "gyms/logo.png", true},
      {"local", "a", true},
      {"public", ".../x", true},
      {"public", ".hidden", true},
      {"s3", "a", false},
      {"Public", "a", false},
      {"public", "", false},
      {"public", "a//b", false},
      {"public", "/a", false},
      {"public", "a/", false},
      {"public", "./a", false},
      {"public", "a/../b", false},
      {"public", "a b", false},
      {"public", "a\\b", false},
      {"public", "caf\xC3\xA9", false},
      {"public", std::string(250, 'a'), true},
      {"public", std::string(251, 'a'), false},
  };
  for (const auto& c : cases) {
    auto t = move_file_target(root, {c.disk, c.path, "s"});
    EXPECT_EQ(t.has_value(), c.ok) << c.disk << " " << c.path;
    if (t) {
      EXPECT_EQ(*t, root / c.disk / c.path);
    }
  }
}

TEST(MoveStateFile, OnlyAWellFormedFileIsAState) {
  TempDir dir;
  const fs::path f = dir.path() / "move.json";
  EXPECT_FALSE(read_move_state(f)) << "missing";
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"gymId":"7","gymName":"","state":"copied","copiedAt":"x","extra":1})", true},
      {R"({"gymId":"7","gymName":"","state":"copied"})", false},
      {R"({"gymId":"7","gymName":"","state":"copied","copiedAt":null})", false},
      {R"({"gymId":7,"gymName":"","state":"copied","copiedAt":"x"})", false},
      {R"({"gymId":"7","gymId":"8","gymName":"","state":"copied","copiedAt":"x"})", false},
      {R"([1])", false},
      {"{", false},
  };
  for (const auto& c : cases) {
    write_file(f, c.text);
    EXPECT_EQ(read_move_state(f).has_value(), c.ok) << c.text;
  }
  MoveState s{"7", "Iron \"Gym\"", "copied", "2025"};
  ASSERT_TRUE(write_move_state(f, s));
  EXPECT_EQ(read_text(f),
            "{\n  \"gymId\": \"7\",\n  \"gymName\": \"Iron \\\"Gym\\\"\",\n  \"state\": \"copied\",\n  \"copiedAt\": "
            "\"2025\"\n}");
  EXPECT_EQ(read_move_state(f), s);
}

TEST(MoveDownload, RedirectsKeepTheTokenOnlyOnTheFirstOrigin) {
  FakeApi other, first;
  other.route("/landing", 200, "body from elsewhere");
  first.route("/here", 200, "body from here");
  first.route("/same", 302, "", {{"Location", first.origin() + "/here"}});
  first.route("/away", 302, "", {{"Location", other.origin() + "/landing"}});
  first.route("/loop", 302, "", {{"Location", "/loop"}});
  first.route("/ftp", 302, "", {{"Location", "ftp://127.0.0.1/x"}});
  DownloadOptions o;
  o.authorization = "Bearer secret";
  std::string body;
  auto sink = [&](std::string_view p) -> Result<void> {
    body += p;
    return {};
  };

  ASSERT_TRUE(download(first.origin() + "/same", o, sink));
  EXPECT_EQ(body, "body from here") << "a redirect's own body is not kept";
  EXPECT_EQ(first.seen().back().headers.count("authorization"), 1u);

  body.clear();
  ASSERT_TRUE(download(first.origin() + "/away", o, sink));
  EXPECT_EQ(body, "body from elsewhere");
  ASSERT_EQ(other.seen().size(), 1u);
  EXPECT_EQ(other.seen()[0].headers.count("authorization"), 0u) << "no token for another origin";

  EXPECT_EQ(download(first.origin() + "/loop", o, sink).error(), "download_failed: too many redirects");
  EXPECT_EQ(download(first.origin() + "/ftp", o, sink).error().rfind("download_failed: redirected to", 0), 0u);
}

TEST(MoveDownload, RedirectRulesTable) {
  struct Case {
    std::string from, to;
    bool allowed;
  } cases[] = {
      {"https://a.test/x", "http://a.test/y", false}, {"https://a.test/x", "https://b.test/y", true},
      {"http://a.test/x", "https://a.test/y", true},  {"http://a.test/x", "http://b.test/y", true},
      {"https://a.test/x", "ftp://a.test/y", false},  {"http://a.test/x", "file:///etc/passwd", false},
      {"https://a.test/x", "HTTP://a.test/y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_redirect(c.from, c.to).ok(), c.allowed) << c.from << " -> " << c.to;
  EXPECT_TRUE(same_origin("https://a.test/x", "https://A.test:443/y"));
  EXPECT_FALSE(same_origin("https://a.test/x", "http://a.test/x"));
  EXPECT_FALSE(same_origin("http://a.test:8080/", "http://a.test/"));
}

TEST(MoveCommands, ASecondMoveWhileOneRunsIsRefused) {
  TempDir dir;
  make_fake_package(dir.path() / "package");
  setenv("TARVO_SERVER_BUNDLE", (dir.path() / "package").c_str(), 1);
  Services services;
  services.app_data_dir = dir.path() / "appdata";
  TestApp app(services);
  Host& host = app.app->manage(std::make_unique<Host>());
  {
    std::lock_guard lock(host.mutex);
    host.status.serving = true;
  }
  FakeApi api;
  api.route("/api/v1/gyms/7/move/export", 200, "");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  std::atomic<bool> first_export{true};
  api.on_export = [&, released] {
    if (!first_export.exchange(false)) return;
    entered.set_value();
    released.wait();
  };
  json args = {{"source", {{"api", api.origin()}, {"token", "t"}, {"gymId", "7"}}}};
  auto first = std::async(std::launch::async, [&] { return app.call("host_move_in", args); });
  entered.get_future().wait();
  auto second = app.call("host_move_in", args);
  release.set_value();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->ok);
  EXPECT_EQ(second->value, "move_in_progress");
  auto done = first.get();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->value, "download_failed: empty export");
  // once it ended, the next move runs
  EXPECT_EQ(app.call("host_move_in", args)->value, "download_failed: empty export");

  EXPECT_EQ(app.call("host_move_in", {{"source", {{"api", "x"}, {"token", "t"}}}})->value,
            "invalid args `source` for command `host_move_in`: missing field `gymId`");
  unsetenv("TARVO_SERVER_BUNDLE");
}

}  // namespace
}  // namespace tarvo
