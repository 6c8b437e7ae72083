/*
 * Runs one start of the gym server on its own thread: finds the package, prepares the data
 * folders, clears old framework caches, ensures the application key, makes a new gateway secret,
 * migrates and seeds the database, takes the gateway port, starts four PHP workers, waits until
 * they accept connections, spawns the gateway and supervisor threads, publishes the running server
 * and finally runs the tunnel. Between steps, stale() ends the start once its generation is no
 * longer current, and each failure goes through host_set_error, which ignores stale generations.
 * StartLog records every step with its elapsed time.
 */
#include "host/start.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <sodium.h>

#include "host/gateway.h"
#include "host/host.h"
#include "host/php.h"
#include "host/socket.h"
#include "host/supervisor.h"
#include "util/file.h"
#include "util/path_text.h"

namespace tarvo {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Valid means the "base64:" prefix followed by standard base64 that decodes to exactly 32 bytes
// and is consumed to its end. Padding is not skipped and trailing characters are rejected.
bool valid_app_key(const std::string& key) {
  const std::string prefix = "base64:";
  if (key.rfind(prefix, 0) != 0) return false;
  const std::string encoded = key.substr(prefix.size());
  // One byte of headroom: a 33-byte decode still succeeds and is then refused by the length check,
  // while anything longer fails in the decoder.
  unsigned char bytes[33];
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes, sizeof bytes, encoded.data(), encoded.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  return end == encoded.data() + encoded.size() && length == 32;
}

// Writes to "<target>.part" and renames it over the target, so readers see either the old file or
// the new whole one; a failed rename removes the part file.
Result<void> write_replacing(const fs::path& target, const std::string& text) {
  fs::path part = target;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return err(std::error_code(errno, std::system_category()).message());
    out << text;
    out.flush();
    // Falls back to EIO when the stream failed without setting errno.
    if (!out) return err(std::error_code(errno ? errno : EIO, std::system_category()).message());
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    return err(ec.message());
  }
  return {};
}

// One start at a time holds the gateway port and the workers.
std::mutex& build_mutex() {
  // A function-local static shared by every start; a start holds it from just before it listens
  // until it publishes or returns.
  static std::mutex m;
  return m;
}

// 32 random bytes in lower-case hex, for the gateway's secret.
Result<std::string> new_gateway_secret() {
  if (sodium_init() < 0) return err("gateway secret: no random source");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two hex digits per byte plus the terminator.
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  // Both buffers are wiped once the text has been copied out.
  sodium_memzero(bytes, sizeof bytes);
  std::string out(hex);
  sodium_memzero(hex, sizeof hex);
  return out;
}

// Must match APP_URL in php_command.
constexpr const char* kLocalUrl = "http://127.0.0.1:47620";

// What one start did and when, for whoever looks into a start that failed
// or never finished: one line per step on standard error and in
// storage/logs/host-start.log (rewritten by each start), with the time since
// the start began. It carries no secret: details are the steps' own errors.
class StartLog {
 public:
  explicit StartLog(std::uint64_t generation) : generation_(generation), began_(steady_clock::now()) {}

  // Once the data folders exist, the log's file; lines before it are copied in.
  void open(const fs::path& logs_dir) {
    // Truncated, so the file holds only the latest start.
    file_.open(logs_dir / "host-start.log", std::ios::binary | std::ios::trunc);
    // If the file can't be opened, later lines go only to standard error and to memory.
    if (file_) file_ << kept_;
    kept_.clear();
  }

  void line(const std::string& what) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - began_).count();
    const std::string text =
        "gym server start " + std::to_string(generation_) + " +" + std::to_string(ms) + " ms: " + what + "\n";
    std::fputs(text.c_str(), stderr);
    if (file_.is_open()) {
      file_ << text;
      file_.flush();
    } else {
      kept_ += text;
    }
  }

 private:
  std::uint64_t generation_;
  steady_clock::time_point began_;
  std::ofstream file_;
  std::string kept_;
};

}  // namespace

Result<void> prepare_data_dirs(const ServerPaths& paths) {
  const fs::path& d = paths.data_dir;
  const fs::path folders[] = {d / "storage" / "app" / "public",
                              d / "storage" / "app" / "private",
                              d / "storage" / "framework" / "cache" / "data",
                              d / "storage" / "framework" / "sessions",
                              d / "storage" / "framework" / "views",
                              d / "storage" / "logs",
                              d / "cache"};
  for (const auto& f : folders) {
    std::error_code ec;
    fs::create_directories(f, ec);
    // create_directories succeeds when the path already exists, so an existing non-folder at that
    // path is caught here.
    if (!ec && !fs::is_directory(f, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return err(path_to_utf8(f) + ": " + ec.message());
  }
  return {};
}

void clear_php_caches(const ServerPaths& paths) {
  // Only .php files are removed; a missing folder is skipped, and an iteration error stops that
  // folder. Removal errors are ignored.
  for (const fs::path& dir : {paths.data_dir / "cache", paths.api_dir / "bootstrap" / "cache"}) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->path().extension() == ".php") {
        std::error_code ignored;
        fs::remove(it->path(), ignored);
      }
    }
  }
}

Result<bool> ensure_app_key(const fs::path& data_dir) {
  const fs::path file = data_dir / "app.key";
  // Returns false when an existing valid key is kept, and true when a missing or invalid one has
  // been replaced.
  if (auto text = read_whole_file(file); text && valid_app_key(trim(*text))) return false;
  // sodium_init is idempotent; it makes sure the random source is ready.
  if (sodium_init() < 0) return err("app key: no random source");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char encoded[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, bytes, sizeof bytes, sodium_base64_VARIANT_ORIGINAL);
  sodium_memzero(bytes, sizeof bytes);
  if (auto written = write_replacing(file, std::string("base64:") + encoded); !written)
    return err("app key: " + written.error());
  return true;
}

void host_start_task(Host& host, platform::Shell& shell, const HostContext& context, const TunnelRequest& tunnel,
                     std::uint64_t generation, const StartOptions& options) {
  StartLog log(generation);
  auto fail = [&](const char* code, std::optional<std::string> detail) {
    log.line(std::string("failed: ") + code + (detail ? ": " + *detail : std::string()));
    host_set_error(host, shell, generation, code, std::move(detail));
  };
  auto stale = [&] {
    if (host_generation_current(host, generation)) return false;
    log.line("stopped or replaced; this start ends here");
    return true;
  };

  // 1. The package.
  log.line("looking for the server package");
  auto located = locate_server_bundle(context);
  if (!located) return fail("runtime_missing", std::nullopt);
  // A reference to *located, so the secret stored at 764 is visible through `paths` to every later
  // PHP process and to the gateway.
  const ServerPaths& paths = *located;
  if (stale()) return;

  // 2-4. Folders, stale framework caches, the application key.
  if (auto ok = prepare_data_dirs(paths); !ok) return fail("prepare_failed", ok.error());
  // Opened only now that storage/logs exists; the lines logged so far are copied into the file.
  log.open(paths.data_dir / "storage" / "logs");
  log.line("package " + paths.version + " in " + path_to_utf8(paths.api_dir));
  clear_php_caches(paths);
  if (auto key = ensure_app_key(paths.data_dir); !key) return fail("prepare_failed", key.error());
  // Every PHP process of this start, and the gateway, share a new secret.
  auto secret = new_gateway_secret();
  if (!secret) return fail("prepare_failed", secret.error());
  located->gateway_secret = std::move(secret).value();
  if (stale()) return;

  // 5-6. Schema and, once per program version, the seeders.
  log.line("migrating the database");
  if (auto migrated = run_artisan(paths, {"migrate", "--force"}); !migrated)
    return fail("migrate_failed", migrated.error());
  if (stale()) return;
  const fs::path marker = paths.data_dir / "seeded-version";
  // A missing marker reads as none and never equals the version, so a first start always seeds.
  if (read_whole_file(marker) != paths.version) {
    for (const char* seeder : {"--class=RolesAndPermissionsSeeder", "--class=ExerciseSeeder"}) {
      // Skips the eight characters of "--class=" so that only the class name is logged.
      log.line(std::string("seeding ") + (seeder + 8));
      if (auto seeded = run_artisan(paths, {"db:seed", seeder, "--force"}); !seeded)
        return fail("migrate_failed", seeded.error());
    }
    // Written only after both seeders succeed, so a failed seed is tried again at the next start.
    std::ofstream(marker, std::ios::binary | std::ios::trunc) << paths.version;
  }

  log.line("waiting for any earlier start to let go of the port");
  // Waits for an earlier start still holding the gateway port and its workers.
  std::unique_lock build(build_mutex());
  if (stale()) return;

  // 7. The gateway's listener.
  log.line("listening on 127.0.0.1:" + std::to_string(kGatewayPort));
  bool in_use = false;
  auto listener = GatewayServer::listen(kGatewayPort, &in_use);
  // Retries every 200 ms within port_wait, but only while the port is in use; any other listen
  // error fails at once.
  for (const auto until = steady_clock::now() + options.port_wait;
       !listener && in_use && steady_clock::now() < until;) {
    if (stale()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    listener = GatewayServer::listen(kGatewayPort, &in_use);
  }
  if (!listener)
    return fail(in_use ? "port_busy" : "server_failed",
                "127.0.0.1:" + std::to_string(kGatewayPort) + ": " + listener.error());
  std::shared_ptr<GatewayServer> server = std::move(listener).value();

  // 8. Four workers, all started before any is waited for.
  std::vector<PhpWorker> workers;
  // Drops this thread's listener and kills and reaps every worker started so far.
  auto abandon = [&] {
    server.reset();
    for (auto& w : workers) {
      (void)w.child->kill();
      w.child->wait();
    }
  };
  // Each worker's port is held from the moment it is chosen: another
  // program's connection or server can't take it before the worker binds it,
  // nor while the supervisor starts a dead worker again.
  for (int i = 0; i < 4; ++i) {
    auto held = platform::net::hold_loopback_port();
    if (!held) {
      abandon();
      return fail("server_failed", held.error());
    }
    const std::uint16_t port = held->port;
    auto child = php_server_command(paths, port);
    if (!child) {
      abandon();
      return fail("server_failed", child.error());
    }
    // The held socket goes with the worker, keeping its port reserved.
    workers.push_back(PhpWorker{std::move(child).value(), port, std::move(held->socket)});
    log.line("PHP worker started on 127.0.0.1:" + std::to_string(port));
  }
  if (stale()) return abandon();

  // 9. The running server.
  auto running = std::make_shared<RunningHost>();
  running->paths = paths;
  running->pool = std::make_shared<WorkerPool>(std::move(workers));
  running->server_slot = server;
  std::vector<std::uint16_t> ports;
  for (const auto& w : running->pool->workers) ports.push_back(w.port);

  // 10. Readiness: every worker accepts a connection, one deadline for all.
  log.line("waiting for the workers to accept connections");
  // One deadline for all workers: with a 10 s ready_timeout and a first worker that takes 8 s, the
  // other three share the last 2 s.
  const auto deadline = steady_clock::now() + options.ready_timeout;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const std::uint16_t port = ports[i];
    for (;;) {
      // Each attempt gives up after 300 ms; a self-connect counts as not ready.
      if (connect_loopback(port, std::chrono::milliseconds(300))) break;
      if (steady_clock::now() > deadline) {
        std::string state = "it is running but does not accept connections";
        {
          // Taken under the pool's lock, as the lock order in RunningHost requires.
          std::lock_guard lock(running->pool->workers_mutex);
          auto& child = running->pool->workers[i].child;
          // A worker that has already exited is reported with its signal or exit code; otherwise
          // it is still running but refusing connections.
          if (auto ended = child ? child->try_wait() : std::nullopt)
            state = ended->signal ? "it ended by signal " + std::to_string(ended->signal)
                                  : "it ended with code " + std::to_string(ended->code);
        }
        // Drops this thread's reference to the listener before stopping the rest.
        server.reset();
        stop_host_processes(*running);
        return fail("server_failed", "PHP did not start on 127.0.0.1:" + std::to_string(port) + " (" + state + ")");
      }
      if (stale()) {
        server.reset();
        return stop_host_processes(*running);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (stale()) {
    server.reset();
    return stop_host_processes(*running);
  }

  // 11. The gateway accept thread and the supervisor.
  try {
    std::lock_guard lock(running->threads_mutex);
    GatewayOptions gateway = options.gateway;
    gateway.secret = paths.gateway_secret;
    running->threads.push_back(spawn_gateway_thread(
        server, running->pool, paths.data_dir / "storage" / "app" / "public", paths.version, std::move(gateway)));
    // The supervisor is optional: when none is returned, only the gateway thread is kept.
    if (auto supervisor = spawn_worker_thread(paths, running->pool, running->stop))
      running->threads.push_back(std::move(*supervisor));
  } catch (const std::system_error& e) {
    server.reset();
    stop_host_processes(*running);
    return fail("server_failed", std::string("failed to spawn thread: ") + e.what());
  }
  // From here on, the listener is owned only by the running server and its accept thread.
  server.reset();  // held by the running server and the accept thread

  // 12. Publish.
  HostStatus copy;
  {
    std::unique_lock lock(host.mutex);
    // The same generation check, made under the host lock at the moment of publishing; a stale
    // start stops its processes without ever being stored in host.running.
    if (host.generation != generation) {
      lock.unlock();
      log.line("stopped or replaced before serving; this start ends here");
      return stop_host_processes(*running);
    }
    host.running = running;
    host.status.serving = true;
    host.status.local_url = kLocalUrl;
    // "starting" while a tunnel is still to come; otherwise already "online".
    host.status.phase = tunnel.kind == TunnelKind::none ? HostPhase::online : HostPhase::starting;
    // The status is copied so that the event is emitted after the lock is released.
    copy = host.status;
  }
  // Released only after publishing, so the next start can't take the port until this one is either
  // serving or has stopped.
  build.unlock();
  log.line("serving on " + std::string(kLocalUrl));
  emit_host_status(shell, copy);

  // 13. The tunnel.
  if (tunnel.kind != TunnelKind::none) run_tunnel(host, shell, context, generation, tunnel);
}

}  // namespace tarvo
