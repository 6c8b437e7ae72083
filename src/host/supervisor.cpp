/*
 * Runs the supervision loop of a running server and its helpers. host_worker_loop reads the time
 * and sleeps only through the options' clock, so tests can drive its passes. The backup runs on a
 * detached thread that shares a BackupRun with the loop through a shared pointer, and the loop
 * polls its done flag on later passes. Dead PHP workers are replaced under the pool's
 * workers_mutex, and the pool is told only after that lock is released. The queue worker and
 * scheduler children live in the loop's locals and are ended when the loop returns.
 */
#include "host/supervisor.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "host/php.h"
#include "util/file.h"

namespace tarvo {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using std::chrono::system_clock;

namespace {

// The clock behind system_supervisor_clock: the real steady and system clocks and a sleep that
// blocks the calling thread.
class SystemSupervisorClock final : public SupervisorClock {
 public:
  steady_clock::time_point monotonic() override { return steady_clock::now(); }
  system_clock::time_point utc() override { return system_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

constexpr std::chrono::seconds kQueueRestartDelay{10};
constexpr std::chrono::milliseconds kWaitStep{100};
// Ten steps of 100 ms make the wait at the end of each pass about one second, with the stop flag
// checked before every step.
constexpr int kWaitSteps = 10;

// One backup thread's outcome, shared with the supervisor that started it.
struct BackupRun {
  // Set last by the backup thread with release order and read by the loop with acquire order, so a
  // loop that sees true also sees `completed`.
  std::atomic<bool> done{false};
  bool completed = false;  // written before `done`
};

// Cuts the text at its first CR or LF and caps it at 200 characters plus "...": a 250-character
// first line prints as 203 characters.
std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() > 200) line = line.substr(0, 200) + "...";
  return line;
}

// PHP running artisan with `args` in api/, output discarded.
platform::ProcessSpec artisan_command(const ServerPaths& paths, std::initializer_list<const char*> args) {
  platform::ProcessSpec spec = php_command(paths, paths.api_dir);
  spec.arg("artisan");
  for (const char* a : args) spec.arg(a);
  spec.out = platform::Stdio::null;
  spec.err = platform::Stdio::null;
  return spec;
}

// Nothing when no spawn function is set or it fails; the failure's text is dropped, and the
// caller's own timing decides the next attempt.
std::optional<platform::Child> start(const SupervisorOptions& options, const platform::ProcessSpec& spec) {
  if (!options.spawn) return std::nullopt;
  auto child = options.spawn(spec);
  if (!child) return std::nullopt;
  return std::move(child).value();
}

// True only for a present child that try_wait reports as not yet ended.
bool still_running(std::optional<platform::Child>& child) { return child && !child->try_wait(); }

void end_child(std::optional<platform::Child>& child) {
  if (!child) return;
  (void)child->kill();
  child->wait();
  child.reset();
}

// Whole minutes since the epoch; a time before the epoch counts as minute 0.
std::uint64_t utc_minute(system_clock::time_point now) {
  if (now < system_clock::time_point{}) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::minutes>(now.time_since_epoch()).count());
}

// A detached backup thread; nothing when it couldn't be created.
std::shared_ptr<BackupRun> start_backup(const ServerPaths& paths, const std::string& today,
                                        const SupervisorOptions& options) {
  // The thread and the loop each hold a reference, so the BackupRun lives until whichever finishes
  // last; `paths` and `today` are copied into the thread, which never touches the loop's locals.
  auto run = std::make_shared<BackupRun>();
  try {
    std::thread([run, paths, today, backup = options.backup] {
      Result<void> result = backup(paths, today);
      if (!result) std::fprintf(stderr, "gym server backup failed: %s\n", first_line(result.error()).c_str());
      run->completed = result.ok();
      run->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    // Thread creation failed; the caller treats this as a failed attempt and waits the retry
    // delay.
    return nullptr;
  }
  return run;
}

}  // namespace

std::shared_ptr<SupervisorClock> system_supervisor_clock() {
  // One clock for the whole program, created on first use and shared by every supervisor.
  static const std::shared_ptr<SupervisorClock> clock = std::make_shared<SystemSupervisorClock>();
  return clock;
}

void host_worker_loop(const ServerPaths& paths, WorkerPool& pool, const std::atomic<bool>& stop,
                      const SupervisorOptions& options) {
  SupervisorClock& clock = *options.clock;
  const steady_clock::time_point started = clock.monotonic();

  std::optional<platform::Child> queue_worker;
  // Counting from the loop's start means the first queue worker is started only once 10 s have
  // passed.
  steady_clock::time_point queue_last_start = started;
  std::optional<platform::Child> scheduler;
  bool scheduler_started_once = false;
  std::uint64_t scheduler_minute = 0;
  std::shared_ptr<BackupRun> backup;
  std::optional<steady_clock::time_point> backup_not_before;  // after a failed attempt

  while (!stop.load()) {
    // 1. The daily backup.
    if (backup && backup->done.load(std::memory_order_acquire)) {
      // A completed backup clears the retry wait; a failed one delays the next attempt by 10
      // minutes from the pass that notices its end.
      if (backup->completed) backup_not_before.reset();
      else backup_not_before = clock.monotonic() + kBackupRetryDelay;
      backup.reset();
    }
    const steady_clock::time_point now = clock.monotonic();
    if (!backup && options.backup && paths.backups_dir && now - started >= kFirstBackupDelay &&
        (!backup_not_before || now >= *backup_not_before)) {
      const std::string today = today_marker(clock.utc());
      // A "last-backup" file holding today's marker means today's backup is done, so no thread is
      // started.
      if (read_whole_file(paths.data_dir / "last-backup") != today) {
        backup = start_backup(paths, today, options);
        if (!backup) backup_not_before = now + kBackupRetryDelay;
      }
    }

    // 2. Dead PHP workers, each back on its own port.
    std::vector<std::size_t> restarted;
    {
      std::lock_guard lock(pool.workers_mutex);
      for (std::size_t i = 0; i < pool.workers.size(); ++i) {
        PhpWorker& worker = pool.workers[i];
        if (still_running(worker.child)) continue;
        // A stop seen here leaves the remaining dead workers unstarted.
        if (stop.load()) break;
        std::fprintf(stderr, "gym server: the PHP worker on 127.0.0.1:%u ended; starting it again\n",
                     static_cast<unsigned>(worker.port));
        worker.child.reset();
        // When the start fails the child stays absent, so the next pass finds the worker dead
        // again and tries once more.
        if (auto child = php_server_command(paths, worker.port)) worker.child = std::move(child).value();
        restarted.push_back(i);
      }
    }
    // pool.restarted takes free_mutex; calling it while still holding workers_mutex would take the
    // two locks opposite to take(), which holds free_mutex while it locks workers_mutex.
    for (std::size_t i : restarted) pool.restarted(i);  // after `workers`: the lock order

    // 3. The queue worker, at most one start attempt per 10 s.
    if (!still_running(queue_worker) &&
        std::chrono::duration_cast<std::chrono::seconds>(clock.monotonic() - queue_last_start) >= kQueueRestartDelay) {
      queue_worker.reset();
      queue_worker =
          start(options, artisan_command(paths, {"queue:work", "--sleep=3", "--tries=3", "--max-time=3600"}));
      queue_last_start = clock.monotonic();
    }

    // 4. The scheduler, once per UTC minute and never beside its last run.
    const std::uint64_t minute = utc_minute(clock.utc());
    // The first pass always starts a run; later a run starts only once the UTC minute has changed
    // and the previous run has ended, so a run lasting 90 s pushes the next start to the first
    // pass after its end.
    if (!scheduler_started_once || (minute != scheduler_minute && !still_running(scheduler))) {
      scheduler.reset();
      scheduler = start(options, artisan_command(paths, {"schedule:run"}));
      scheduler_started_once = true;
      scheduler_minute = minute;
    }

    // 5. About a second, seeing a stop within one step.
    for (int i = 0; i < kWaitSteps && !stop.load(); ++i) clock.sleep(kWaitStep);
  }

  // Each is killed and then waited for, so the loop returns only after both children have exited.
  end_child(queue_worker);
  end_child(scheduler);
}

std::optional<std::thread> spawn_worker_thread(const ServerPaths& paths, std::shared_ptr<WorkerPool> pool,
                                               std::shared_ptr<std::atomic<bool>> stop) {
  // Runs the loop with default options (the system clock, spawn_in_job and backup_task); the pool
  // and the stop flag are shared pointers, so the thread keeps them alive for as long as it runs.
  return std::thread(
      [paths, pool = std::move(pool), stop = std::move(stop)] { host_worker_loop(paths, *pool, *stop); });
}

}  // namespace tarvo
