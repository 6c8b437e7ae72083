// The whole move on the real server package: a hosted-mode PHP server holds
// a gym with a few rows and a stored file; host_move_in through the bridge
// downloads its export and file and imports them into a fresh gym PC's
// database through the PHP runner.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "host/fake_package.h"
#include "host/host.h"
#include "host/php.h"
#include "host/support.h"
#include "host_move/download.h"
#include "host_move/move.h"
#include "support/fakes.h"
#include "support/net.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
namespace fs = std::filesystem;

// A server's data folder as the host prepares it before the first PHP run.
void prepare_data(const fs::path& data) {
  for (const char* d :
       {"app/public", "app/private", "framework/cache/data", "framework/sessions", "framework/views", "logs"})
    fs::create_directories(data / "storage" / d);
  fs::create_directories(data / "cache");
  write_file(data / "app.key", "base64:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
}

ServerPaths paths_in(const fs::path& package, const fs::path& data) {
  ServerPaths p;
  p.php_exe = package / "php" / "php";
  p.api_dir = package / "api";
  p.data_dir = data;
  p.version = "1.11.2";
  return p;
}

// Runs PHP code with the server's database open as $db; answers its output.
std::string php_sql(const ServerPaths& p, const std::string& code) {
  auto r = run_php_to_completion(p, {"-r", "$db = new PDO('sqlite:' . getenv('DB_DATABASE')); " + code}, p.api_dir);
  return r ? *r : "FAILED: " + r.error();
}

class MovePackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("tarvo-move-pkg-");
    log_ = command_output("sh '" + std::string(TARVO_MAKE_PHP_RUNTIME) + "' '" + package().string() + "' 2>&1");
    if (!fs::exists(package() / "php" / "php")) return;

    hosted_ = new ServerPaths(paths_in(package(), dir_->path() / "hosted"));
    prepare_data(hosted_->data_dir);
    for (std::vector<std::string> args : {std::vector<std::string>{"migrate", "--force"},
                                          {"db:seed", "--class=RolesAndPermissionsSeeder", "--force"},
                                          {"db:seed", "--class=ExerciseSeeder", "--force"}}) {
      auto r = run_artisan(*hosted_, args);
      if (!r) log_ += "\nhosted " + args[0] + ": " + r.error();
    }
    // an owner signed in with the token "hosted-token", the gym with its logo, and another gym
    log_ += php_sql(*hosted_, R"PHP(
      $now = '2025-03-01 10:00:00';
      $pw = password_hash('correct horse', PASSWORD_BCRYPT);
      $db->exec("INSERT INTO users (id, name, phone, password, created_at, updated_at) VALUES
        (1, 'Owner', '0555000001', '$pw', '$now', '$now'), (2, 'Other', '0555000002', '$pw', '$now', '$now')");
      $db->exec("INSERT INTO gyms (id, name, code, logo, created_at, updated_at) VALUES
        (1, 'Iron Gym', 'IRON01', 'gyms/logo.png', '$now', '$now'), (2, 'Other Gym', 'OTHER1', NULL, '$now', '$now')");
      $db->exec("INSERT INTO gym_staff (gym_id, user_id, role, created_at, updated_at) VALUES
        (1, 1, 'owner', '$now', '$now'), (2, 2, 'owner', '$now', '$now')");
      $hash = hash('sha256', 'hosted-token');
      $db->exec("INSERT INTO api_tokens (user_id, name, token_hash, created_at, updated_at) VALUES (1, 'web', '$hash', '$now', '$now')");
    )PHP");
    write_file(hosted_->data_dir / "storage" / "app" / "public" / "gyms" / "logo.png", "PNG-BYTES");

    port_ = closed_port();
    auto spec = php_command(*hosted_, hosted_->api_dir / "public");
    spec.env("TARVO_GYM_PC", "0");
    spec.arg("-S").arg("127.0.0.1:" + std::to_string(port_)).arg("-t").arg((hosted_->api_dir / "public").string());
    spec.arg((hosted_->api_dir / kRouterPath).string());
    auto child = platform::spawn_in_job(spec);
    if (!child) {
      log_ += "\nphp -S: " + child.error();
      return;
    }
    server_ = new platform::Child(std::move(child).value());
    wait_until(std::chrono::seconds(15), [] {
      auto a = host_move::download(origin() + "/api/health", {}, [](std::string_view) -> Result<void> { return {}; });
      return a && a->status == 200;
    });
  }
  static void TearDownTestSuite() {
    if (server_) {
      (void)server_->kill();
      server_->wait();
    }
    delete server_;
    delete hosted_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(server_) << log_;
    setenv("TARVO_SERVER_BUNDLE", package().c_str(), 1);
    prepare_data(pc_data());
    auto pc = paths_in(package(), pc_data());
    for (std::vector<std::string> args : {std::vector<std::string>{"migrate", "--force"},
                                          {"db:seed", "--class=RolesAndPermissionsSeeder", "--force"}}) {
      auto r = run_artisan(pc, args);
      ASSERT_TRUE(r) << r.error();
    }
    Services services;
    services.app_data_dir = appdata.path();
    app = std::make_unique<TestApp>(services);
    Host& host = app->app->manage(std::make_unique<Host>());
    std::lock_guard lock(host.mutex);
    host.status.serving = true;
  }
  void TearDown() override {
    app.reset();
    unsetenv("TARVO_SERVER_BUNDLE");
  }

  static fs::path package() { return dir_->path() / "package"; }
  static std::string origin() { return "http://127.0.0.1:" + std::to_string(port_); }
  fs::path pc_data() const { return appdata.path() / "server"; }
  json call(const std::string& name, const json& args = json::object()) {
    auto a = app->call(name, args);
    if (!a) return "not handled";
    return a->ok ? a->value : json{{"failed", a->value}};
  }
  std::vector<json> move_events() {
    std::lock_guard lock(app->shell.mutex);
    std::vector<json> out;
    for (const auto& e : app->shell.events)
      if (e.event == "host-move") out.push_back(e.payload);
    return out;
  }

  static TempDir* dir_;
  static ServerPaths* hosted_;
  static platform::Child* server_;
  static std::uint16_t port_;
  static std::string log_;
  TempDir appdata{"tarvo-move-pc-"};
  std::unique_ptr<TestApp> app;
};
TempDir* MovePackage::dir_ = nullptr;
ServerPaths* MovePackage::hosted_ = nullptr;
platform::Child* MovePackage::server_ = nullptr;
std::uint16_t MovePackage::port_ = 0;
std::string MovePackage::log_;

TEST_F(MovePackage, CopiesTheGymOntoThisPcAndMarksItLive) {
  const json source = {{"api", origin() + "/"}, {"token", "hosted-token"}, {"gymId", "1"}};
  EXPECT_EQ(call("host_move_state"), nullptr);
  EXPECT_EQ(call("host_move_mark", {{"state", "live"}}), json({{"failed", "no_copy"}}));

  json moved = call("host_move_in", {{"source", source}});
  ASSERT_FALSE(moved.contains("failed")) << moved.dump() << "\n" << log_;
  EXPECT_EQ(moved["state"]["gymId"], "1");
  EXPECT_EQ(moved["state"]["gymName"], "Iron Gym");
  EXPECT_EQ(moved["state"]["state"], "copied");
  EXPECT_FALSE(moved["state"]["copiedAt"].get<std::string>().empty());
  EXPECT_EQ(moved["counts"]["gyms"], 1);
  EXPECT_EQ(moved["counts"]["users"], 1) << "only the gym's staff";
  EXPECT_EQ(moved["counts"]["gym_staff"], 1);
  EXPECT_EQ(moved["files"], 1);
  ASSERT_TRUE(moved["token"].is_string());

  // the PC's database holds the gym, the owner and a token for this PC
  const auto pc = paths_in(package(), pc_data());
  EXPECT_EQ(php_sql(pc, "echo $db->query('SELECT group_concat(name) FROM gyms')->fetchColumn();"), "Iron Gym");
  EXPECT_EQ(php_sql(pc, "echo $db->query(\"SELECT count(*) FROM api_tokens WHERE token_hash = '\" . hash('sha256', '" +
                            moved["token"].get<std::string>() + "') . \"'\")->fetchColumn();"),
            "1");
  EXPECT_EQ(read_text(pc_data() / "storage" / "app" / "public" / "gyms" / "logo.png"), "PNG-BYTES");
  EXPECT_FALSE(fs::exists(pc_data() / "move"));

  EXPECT_EQ(move_events(), (std::vector<json>{{{"stage", "download"}, {"done", 0}, {"total", 0}},
                                              {{"stage", "files"}, {"done", 0}, {"total", 1}},
                                              {{"stage", "files"}, {"done", 1}, {"total", 1}},
                                              {{"stage", "import"}, {"done", 0}, {"total", 0}}}));

  EXPECT_EQ(call("host_move_state"), moved["state"]);
  json live = call("host_move_mark", {{"state", "live"}});
  EXPECT_EQ(live["state"], "live");
  EXPECT_EQ(live["copiedAt"], moved["state"]["copiedAt"]);
  EXPECT_EQ(call("host_move_in", {{"source", source}}), json({{"failed", "already_live"}}));
}

TEST_F(MovePackage, TheHostedServersRefusalsReachThePage) {
  // a corrupted signature on a file reference
  host_move::DownloadOptions o;
  o.authorization = "Bearer hosted-token";
  o.headers = {"Accept: application/json", "Accept-Language: en"};
  auto bad = host_move::download(origin() + "/api/v1/gyms/1/move/file?disk=public&path=gyms%2Flogo.png&sig=00", o,
                                 [](std::string_view) -> Result<void> { return {}; });
  ASSERT_TRUE(bad) << bad.error();
  EXPECT_EQ(host_move::http_failure_text(bad->status, bad->error_body),
            "bad_signature: This file reference is not valid.");

  EXPECT_EQ(call("host_move_in", {{"source", {{"api", origin()}, {"token", "hosted-token"}, {"gymId", "2"}}}}),
            json({{"failed", "forbidden: Only the gym owner can move the gym."}}));
  EXPECT_EQ(call("host_move_in", {{"source", {{"api", origin()}, {"token", "wrong"}, {"gymId", "1"}}}})["failed"]
                .get<std::string>()
                .rfind("unauthenticated: ", 0),
            0u);
  EXPECT_EQ(call("host_move_state"), nullptr);
}

}  // namespace
}  // namespace tarvo
