// The server supervisor on a clock the test moves: the queue worker's start
// and restarts, the scheduler's once-a-minute runs, when the daily backup
// starts and how soon a failed one is tried again, dead PHP workers back on
// their ports, and the end of the loop. Then the backup itself: the kept
// copies, the mirror of the stored files, failures that must leave no
// truncated copy, and a copy of a database that is being written to.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "host/daily_backup.h"
#include "host/fake_package.h"
#include "host/held_port.h"
#include "host/http_client.h"
#include "host/php.h"
#include "host/socket.h"
#include "host/supervisor.h"
#include "host/support.h"
#include "util/json.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using std::chrono::system_clock;

// A UTC time built from a calendar day plus an offset into that day.
system_clock::time_point utc_at(std::chrono::year_month_day day, std::chrono::seconds time_of_day) {
  return std::chrono::sys_days(day) + time_of_day;
}

// Moves only when the supervisor sleeps, and only as far as the test lets
// it: run_until(t) lets the loop run every pass due by `t` after its start
// and returns once the loop waits for more.
class SteppedClock final : public SupervisorClock {
 public:
  // Monotonic time starts at steady_clock's zero point, so monotonic readings count from the
  // loop's start; UTC starts at the given moment.
  explicit SteppedClock(system_clock::time_point utc) : utc_(utc) {}

  // Both readings are taken under the mutex, because the loop thread and the test thread use the
  // clock at the same time.
  steady_clock::time_point monotonic() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  system_clock::time_point utc() override {
    std::lock_guard lock(mutex_);
    return utc_;
  }
  // A sleep passes at once after release(), or when it ends no later than the limit. Otherwise it
  // parks with its duration, wakes run_until, and waits for a later limit. For example, at 9.9 s
  // with limit 10 s, a 200 ms sleep parks. Once let go, both clocks advance by the whole duration.
  void sleep(milliseconds duration) override {
    std::unique_lock lock(mutex_);
    auto may_go = [&] { return free_ || now_ + duration <= limit_; };
    if (!may_go()) {
      parked_ = true;
      pending_ = duration;
      changed_.notify_all();
      changed_.wait(lock, may_go);
      parked_ = false;
    }
    now_ += duration;
    utc_ += duration;
  }

  // Milliseconds since the loop started.
  static std::int64_t since_start(steady_clock::time_point t) {
    // Because now_ starts at the zero time_point, this is the number of milliseconds the loop has
    // slept in all.
    return std::chrono::duration_cast<milliseconds>(t - steady_clock::time_point{}).count();
  }
  std::int64_t elapsed() { return since_start(monotonic()); }

  // This sets the new limit and wakes a parked sleep. It returns once the loop has parked again
  // with a sleep that would cross the limit, so every pass due by t has run. If that does not
  // happen within 60 s of real time, the test fails.
  void run_until(milliseconds t) {
    std::unique_lock lock(mutex_);
    limit_ = steady_clock::time_point{} + t;
    changed_.notify_all();
    // A sleep that ends exactly at the limit does not satisfy the wait, so run_until(10s) lets the
    // pass at 10 s run.
    bool waiting = changed_.wait_for(lock, 60s, [&] { return parked_ && now_ + pending_ > limit_; });
    ASSERT_TRUE(waiting) << "the loop stopped asking for time";
  }
  // Lets every sleep pass at once (for the loop's end).
  void release() {
    std::lock_guard lock(mutex_);
    free_ = true;
    changed_.notify_all();
  }
  // shift_utc moves only the calendar time; the monotonic time and every interval the loop
  // measures with it stay as they were.
  void shift_utc(std::chrono::seconds by) {
    std::lock_guard lock(mutex_);
    utc_ += by;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  steady_clock::time_point now_{};
  system_clock::time_point utc_;
  // The limit starts at zero, so the loop runs its first pass and then parks at its first sleep
  // until run_until is called.
  steady_clock::time_point limit_{};
  // The duration of the sleep that is parked now, used by run_until to tell whether the loop is
  // waiting beyond the limit.
  milliseconds pending_{0};
  bool parked_ = false;
  bool free_ = false;
};

// A package whose PHP launcher is a shell script: "artisan <command>" ends
// at once, or runs while the file "hold-<command>" exists beside php/.
constexpr const char* kArtisanLauncher =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")/..\n"
    "while [ -e \"$here/hold-$5\" ]; do sleep 0.02; done\n";

// Without the fake server, php is the shell launcher above, made executable by owner_all. With the
// fake server, make_fake_package builds the package. In both cases the data folder is created and
// backups_dir points under a Documents folder that is not created here.
struct Paths {
  TempDir dir;
  ServerPaths paths;
  explicit Paths(bool fake_php_server = false) {
    const fs::path package = dir.path() / "package";
    if (fake_php_server) {
      make_fake_package(package);
    } else {
      write_file(package / "php" / "php", kArtisanLauncher);
      fs::permissions(package / "php" / "php", fs::perms::owner_all);
      fs::create_directories(package / "api");
    }
    paths.php_exe = package / "php" / "php";
    paths.api_dir = package / "api";
    paths.data_dir = dir.path() / "appdata" / "server";
    paths.version = "1.11.2";
    paths.backups_dir = dir.path() / "Documents" / "Tarvo Backups" / "Gym server";
    fs::create_directories(paths.data_dir);
  }
  fs::path package() const { return dir.path() / "package"; }
  // While hold-<command> exists, every artisan run of that command keeps looping in the launcher;
  // removing the file lets it end.
  void hold(const std::string& command, bool on) {
    if (on) write_file(package() / ("hold-" + command), "");
    else fs::remove(package() / ("hold-" + command));
  }
};

// Waits until a process has ended and been reaped, then a moment more so
// that its end has reached the program.
void settle(pid_t pid) {
  // A process's /proc entry is gone only once it has been reaped; the extra 50 ms give the program
  // time to notice the end.
  wait_until(10s, [&] { return !fs::exists("/proc/" + std::to_string(pid)); });
  std::this_thread::sleep_for(50ms);
}

// The supervisor of a server on its own thread and a stepped clock, with
// every queue worker and scheduler start recorded.
class Supervised {
 public:
  struct Start {
    std::int64_t at_ms;
    std::string command;            // "queue:work" or "schedule:run"
    std::vector<std::string> args;  // after the three runtime options
    fs::path cwd;
    bool null_output;
    pid_t pid;  // 0: the start failed
  };

  // The stepped clock starts at 10:00:50 UTC on 2025-01-09. Without a pool of its own, the loop
  // supervises no PHP workers.
  explicit Supervised(Paths& p, std::shared_ptr<WorkerPool> pool = nullptr)
      : paths_(p),
        clock_(std::make_shared<SteppedClock>(utc_at(std::chrono::year{2025} / 1 / 9, 10h + 50s))),
        pool_(pool ? std::move(pool) : std::make_shared<WorkerPool>(std::vector<PhpWorker>{})) {
    options.clock = clock_;
    // Every spawn of the loop goes through this hook and is recorded with the stepped time.
    // spec.args[4] is the artisan command, the launcher's $5. args starts at index 3, so "artisan"
    // comes first. A command marked as failing gets a "refused" error without a process and keeps
    // pid 0.
    options.spawn = [this](const platform::ProcessSpec& spec) -> Result<platform::Child> {
      Start s{clock_->elapsed(),
              spec.args.size() > 4 ? spec.args[4] : "",
              std::vector<std::string>(spec.args.begin() + std::min<std::size_t>(3, spec.args.size()), spec.args.end()),
              spec.cwd,
              spec.out == platform::Stdio::null && spec.err == platform::Stdio::null,
              0};
      Result<platform::Child> child =
          failing_.count(s.command) ? Result<platform::Child>(err("refused")) : platform::spawn_in_job(spec);
      if (child) s.pid = child->pid();
      // The mutex covers only the record: the spawn itself runs outside it.
      std::lock_guard lock(mutex_);
      starts_.push_back(s);
      return child;
    };
  }
  // The destructor ends the loop, so the loop thread never outlives the harness's paths and pool.
  ~Supervised() { finish(); }

  SupervisorOptions options;

  void fail_starts_of(const std::string& command) { failing_.insert(command); }
  void run() {
    // The loop runs on its own thread with the stop flag and the options, so the test thread can
    // step its clock.
    thread_ = std::thread([this] { host_worker_loop(paths_.paths, *pool_, stop_, options); });
  }
  void run_until(milliseconds t) { clock_->run_until(t); }
  SteppedClock& clock() { return *clock_; }

  // Ends the loop; answers the milliseconds of the loop's clock that passed
  // after the stop flag was set.
  std::int64_t finish() {
    if (!thread_.joinable()) return 0;
    const std::int64_t at_stop = clock_->elapsed();
    stop_ = true;
    clock_->release();
    thread_.join();
    return clock_->elapsed() - at_stop;
  }

  std::vector<Start> starts(const std::string& command) {
    std::lock_guard lock(mutex_);
    std::vector<Start> out;
    for (const auto& s : starts_)
      if (s.command == command) out.push_back(s);
    return out;
  }
  std::vector<std::int64_t> start_times(const std::string& command) {
    std::vector<std::int64_t> out;
    for (const auto& s : starts(command)) out.push_back(s.at_ms);
    return out;
  }
  // Waits for the recorded children that are not held to end.
  void settle_unheld() {
    for (const auto& s : starts("queue:work")) settle_if_free(s);
    for (const auto& s : starts("schedule:run")) settle_if_free(s);
  }

 private:
  void settle_if_free(const Start& s) {
    // A refused start has pid 0 and no process to wait for, and a held command never ends, so both
    // are skipped.
    if (s.pid && !fs::exists(paths_.package() / ("hold-" + s.command))) settle(s.pid);
  }

  Paths& paths_;
  std::shared_ptr<SteppedClock> clock_;
  std::shared_ptr<WorkerPool> pool_;
  std::atomic<bool> stop_{false};
  std::set<std::string> failing_;
  std::mutex mutex_;
  std::vector<Start> starts_;
  std::thread thread_;
};

using Times = std::vector<std::int64_t>;

// ---- the loop ----

TEST(SupervisorLoop, TheQueueWorkerStartsAfterTenSecondsAndAtMostEveryTenSeconds) {
  // A worker that ends at once and one that can't be started are both tried again every 10 s. A
  // held worker is started only once while it keeps running.
  struct Case {
    const char* name;
    bool held;     // keeps running
    bool refused;  // can't be started
    Times by_20s, by_30s;
  } cases[] = {
      {"ends at once", false, false, {10000, 20000}, {10000, 20000, 30000}},
      {"keeps running", true, false, {10000}, {10000}},
      {"can't be started", false, true, {10000, 20000}, {10000, 20000, 30000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paths p;
    p.hold("queue:work", c.held);
    Supervised s(p);
    s.options.backup = nullptr;
    if (c.refused) s.fail_starts_of("queue:work");
    s.run();
    // A pass at 9.9 s must not start the queue worker yet; the pass at 10 s starts it.
    s.run_until(9900ms);
    EXPECT_EQ(s.start_times("queue:work"), Times{});
    s.run_until(10s);
    EXPECT_EQ(s.start_times("queue:work"), Times{10000});
    s.settle_unheld();
    s.run_until(19900ms);
    EXPECT_EQ(s.start_times("queue:work"), Times{10000}) << "not again within 10 s of the last attempt";
    s.run_until(20s);
    EXPECT_EQ(s.start_times("queue:work"), c.by_20s);
    s.settle_unheld();
    s.run_until(30s);
    EXPECT_EQ(s.start_times("queue:work"), c.by_30s);

    // The recorded arguments are the queue worker's command line after the runtime options. It
    // runs in the API folder with both stdout and stderr sent to null.
    auto first = s.starts("queue:work").front();
    EXPECT_EQ(first.args,
              (std::vector<std::string>{"artisan", "queue:work", "--sleep=3", "--tries=3", "--max-time=3600"}));
    EXPECT_EQ(first.cwd, p.paths.api_dir);
    EXPECT_TRUE(first.null_output);
  }
}

// The clock reads 10:00:50 at the start, so UTC minute boundaries fall at 10 s, 70 s and 130 s
// elapsed; for example 10:00:50 plus 130 s is 10:03:00.
TEST(SupervisorLoop, TheSchedulerRunsOncePerUtcMinuteAndNotBesideItsLastRun) {
  // The clock starts 10 s before a minute ends (10:00:50 UTC).
  Paths p;
  Supervised s(p);
  s.options.backup = nullptr;
  // Refusing the queue worker keeps any queue process out of this test; only scheduler starts are
  // checked.
  s.fail_starts_of("queue:work");
  s.run();
  s.run_until(0ms);
  EXPECT_EQ(s.start_times("schedule:run"), Times{0}) << "the first pass runs it";
  s.settle_unheld();
  s.run_until(9900ms);
  EXPECT_EQ(s.start_times("schedule:run"), Times{0}) << "never twice in one minute";

  p.hold("schedule:run", true);
  s.run_until(10s);
  EXPECT_EQ(s.start_times("schedule:run"), (Times{0, 10000})) << "10:01:00";
  // 10:02:00 falls at 70 s, while the held run is still going, so no second scheduler run starts
  // beside it.
  s.run_until(75s);
  EXPECT_EQ(s.start_times("schedule:run"), (Times{0, 10000})) << "10:02:00 came while the run was going";

  p.hold("schedule:run", false);
  settle(s.starts("schedule:run").back().pid);
  s.run_until(76s);
  // Once the held run has ended, the missed minute's run starts at the next pass, at 76 s, rather
  // than at the next minute.
  EXPECT_EQ(s.start_times("schedule:run"), (Times{0, 10000, 76000})) << "the delayed run, once it ended";
  s.settle_unheld();
  // 129 s is 10:02:59: the delayed run counted as 10:02's, so nothing starts before 10:03:00.
  s.run_until(129s);
  EXPECT_EQ(s.start_times("schedule:run").size(), 3u) << "10:02 had its run";
  s.run_until(130s);
  EXPECT_EQ(s.start_times("schedule:run"), (Times{0, 10000, 76000, 130000})) << "10:03:00";

  auto first = s.starts("schedule:run").front();
  EXPECT_EQ(first.args, (std::vector<std::string>{"artisan", "schedule:run"}));
  EXPECT_EQ(first.cwd, p.paths.api_dir);
  EXPECT_TRUE(first.null_output);
}

// A backup thread the test finishes: records the date it was given and,
// told to complete, writes that date to last-backup as the real one does.
class FakeBackup : public std::enable_shared_from_this<FakeBackup> {
 public:
  // Each call records its date and an empty outcome, then blocks until the test sets that outcome.
  // A complete call writes last-backup the way backup_task does; any other outcome returns an
  // error. The lambda holds a shared pointer, so the fake outlives any backup thread, and the
  // object must be made with make_shared.
  std::function<Result<void>(const ServerPaths&, const std::string&)> task() {
    auto self = shared_from_this();
    return [self](const ServerPaths& paths, const std::string& today) -> Result<void> {
      std::unique_lock lock(self->mutex_);
      // The call's index is its position in days_, and finish(i) uses that index to pick which
      // blocked call ends.
      const std::size_t call = self->days_.size();
      self->days_.push_back(today);
      self->outcomes_.emplace_back();
      self->changed_.notify_all();
      self->changed_.wait(lock, [&] { return self->outcomes_[call].has_value(); });
      const bool complete = *self->outcomes_[call];
      if (complete) write_file(paths.data_dir / "last-backup", today);
      ++self->returned_;
      self->changed_.notify_all();
      if (!complete) return err("copy failed");
      return {};
    };
  }

  // The dates of the calls so far, once there are `n` (or 10 s passed).
  std::vector<std::string> calls(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return days_.size() >= n; });
    return days_;
  }
  // The calls after a moment in which a thread just started would have
  // made its call.
  std::vector<std::string> calls_after_a_moment() {
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mutex_);
    return days_;
  }
  // Ends call `i` and waits until its thread is done with it.
  void finish(std::size_t i, bool complete) {
    std::unique_lock lock(mutex_);
    const int before = returned_;
    outcomes_.at(i) = complete;
    changed_.notify_all();
    changed_.wait_for(lock, 10s, [&] { return returned_ > before; });
    lock.unlock();
    std::this_thread::sleep_for(50ms);
  }
  // Calls still waiting are released as failures, so every backup thread can end when the test
  // finishes.
  void release_all() {
    std::lock_guard lock(mutex_);
    for (auto& o : outcomes_)
      if (!o) o = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> days_;
  std::vector<std::optional<bool>> outcomes_;
  int returned_ = 0;
};

using Days = std::vector<std::string>;

// The backup starts at the pass at 120 s. It is skipped when last-backup equals today's date byte
// for byte, and when there is no backups folder. A marker with a line end does not count as
// today's. The scheduler and queue worker are refused so that only the backup acts.
TEST(SupervisorLoop, TheDailyBackupStartsTwoMinutesInUnlessTodaysIsDone) {
  // The loop's clock reads 2025-01-09 throughout.
  struct Case {
    const char* name;
    std::optional<std::string> marker;
    bool backups_dir;
    bool starts;
  } cases[] = {
      {"no backup yet", std::nullopt, true, true},         {"yesterday's done", "2025-01-08", true, true},
      {"today's done", "2025-01-09", true, false},         {"a marker with a line end", "2025-01-09\n", true, true},
      {"no Documents folder", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paths p;
    if (c.marker) write_file(p.paths.data_dir / "last-backup", *c.marker);
    if (!c.backups_dir) p.paths.backups_dir.reset();
    auto backup = std::make_shared<FakeBackup>();
    Supervised s(p);
    s.options.backup = backup->task();
    s.fail_starts_of("queue:work");
    s.fail_starts_of("schedule:run");
    s.run();
    s.run_until(119900ms);
    EXPECT_EQ(backup->calls_after_a_moment(), Days{});
    s.run_until(120s);
    if (c.starts) EXPECT_EQ(backup->calls(1), Days{"2025-01-09"});
    else EXPECT_EQ(backup->calls_after_a_moment(), Days{});
    s.finish();
    backup->release_all();
  }
}

// A failure seen at 201 s is retried about ten minutes later, around 801 s. So no second call
// comes by 799 s, and one has come by 830 s.
TEST(SupervisorLoop, OneBackupAtATimeAndAFailedOneIsTriedAgainAfterTenMinutes) {
  Paths p;
  auto backup = std::make_shared<FakeBackup>();
  Supervised s(p);
  s.options.backup = backup->task();
  s.fail_starts_of("queue:work");
  s.fail_starts_of("schedule:run");
  s.run();
  s.run_until(120s);
  ASSERT_EQ(backup->calls(1).size(), 1u);
  s.run_until(200s);
  EXPECT_EQ(backup->calls_after_a_moment().size(), 1u) << "none beside the running one";

  backup->finish(0, false);  // seen at the pass at 201 s
  s.run_until(799s);
  EXPECT_EQ(backup->calls_after_a_moment().size(), 1u) << "not again at every pass";
  s.run_until(830s);
  EXPECT_EQ(backup->calls(2).size(), 2u) << "about ten minutes later";

  backup->finish(1, true);
  s.run_until(900s);
  EXPECT_EQ(backup->calls_after_a_moment().size(), 2u) << "today's is done";
  // Moving UTC a day ahead makes today's date 2025-01-10, so the next pass starts a new backup
  // even though the 9th's was done.
  s.clock().shift_utc(24h);
  s.run_until(901s);
  EXPECT_EQ(backup->calls(3), (Days{"2025-01-09", "2025-01-09", "2025-01-10"})) << "the next day's";
  s.finish();
  backup->release_all();
}

TEST(SupervisorLoop, ADeadWorkerIsBackOnItsOwnPortAtTheNextPass) {
  Paths p(true);
  // Held for the whole test: the second port stays unused until the
  // supervisor starts its worker, and the first is free again while its
  // worker is down.
  HeldPort held[2];
  // Worker 0 is started here on its port, and worker 1 is given a port but no child. This shows
  // both a running worker and an unstarted one at the first pass.
  std::vector<PhpWorker> workers(2);
  for (std::size_t i = 0; i < workers.size(); ++i) workers[i].port = held[i].port();
  const std::uint16_t port0 = workers[0].port, port1 = workers[1].port;
  auto started = php_server_command(p.paths, port0);
  ASSERT_TRUE(started) << started.error();
  workers[0].child = std::move(started).value();
  auto pool = std::make_shared<WorkerPool>(std::move(workers));
  // The worker's child is read under workers_mutex, because the loop thread replaces it when it
  // restarts a worker.
  auto pid_of = [&](std::size_t i) -> pid_t {
    std::lock_guard lock(pool->workers_mutex);
    return pool->workers[i].child ? pool->workers[i].child->pid() : 0;
  };
  // A worker serves when /echo answers 200 with its own port in the body. That tells one worker's
  // port from another's, polled for up to 20 s.
  auto serves = [](std::uint16_t port) {
    return wait_until(20s, [&] {
      auto reply = http_get(port, "/echo");
      return reply.status == 200 && json::parse(reply.body, nullptr, false).value("port", 0) == port;
    });
  };
  ASSERT_TRUE(serves(port0));
  const pid_t first = pid_of(0);

  Supervised s(p, pool);
  s.options.backup = nullptr;
  s.fail_starts_of("queue:work");
  s.fail_starts_of("schedule:run");
  s.run();
  s.run_until(0ms);
  EXPECT_EQ(pid_of(0), first) << "a running worker is left alone";
  EXPECT_NE(pid_of(1), 0) << "a worker without a child is started";
  EXPECT_TRUE(serves(port1));

  {
    std::lock_guard lock(pool->workers_mutex);
    // Worker 0 is killed under the pool's lock, then settle waits until it has been reaped, so the
    // next pass finds it dead.
    ASSERT_TRUE(pool->workers[0].child->kill());
  }
  settle(first);
  s.run_until(1s);
  EXPECT_NE(pid_of(0), first);
  EXPECT_NE(pid_of(0), 0);
  EXPECT_EQ(pool->workers[0].port, port0);
  EXPECT_TRUE(serves(port0)) << "back on its own port";
  s.finish();
  // The loop ends before the pool's workers are stopped, so that no pass restarts them.
  pool->stop_all();
}

// Both the queue worker and the scheduler are held running. The loop must end within 100 ms of its
// clock after the stop, and both processes must be gone once it has ended.
TEST(SupervisorLoop, AStopEndsTheLoopWithinOneWaitAndEndsTheQueueWorkerAndScheduler) {
  Paths p;
  p.hold("queue:work", true);
  p.hold("schedule:run", true);
  Supervised s(p);
  s.options.backup = nullptr;
  s.run();
  s.run_until(10s);
  auto queue = s.starts("queue:work");
  auto scheduler = s.starts("schedule:run");
  ASSERT_EQ(queue.size(), 1u);
  ASSERT_EQ(scheduler.size(), 1u);
  ASSERT_FALSE(process_gone(queue[0].pid));
  ASSERT_FALSE(process_gone(scheduler[0].pid));
  EXPECT_LE(s.finish(), 100) << "milliseconds of the loop's clock after the stop";
  EXPECT_TRUE(process_gone(queue[0].pid));
  EXPECT_TRUE(process_gone(scheduler[0].pid));
}

// spawn_worker_thread runs the loop on the real clock. The first pass's schedule:run appears in
// artisan.log, and setting the shared stop flag ends the thread so it can be joined.
TEST(SupervisorThread, RunsOnTheRealClockUntilStopped) {
  Paths p(true);
  auto pool = std::make_shared<WorkerPool>(std::vector<PhpWorker>{});
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto thread = spawn_worker_thread(p.paths, pool, stop);
  ASSERT_TRUE(thread);
  EXPECT_TRUE(wait_until(20s, [&] {
    return read_text(p.paths.data_dir / "artisan.log").find("schedule:run") != std::string::npos;
  })) << "the first pass runs the scheduler";
  stop->store(true);
  thread->join();
}

// today_marker gives the UTC date as YYYY-MM-DD, across a leap day and 2100-03-01 in a year that
// is not a leap year. One second before the epoch gives 1970-01-01, and without an argument the
// result is ten characters.
TEST(TodayMarker, TheUtcDate) {
  using namespace std::chrono;
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {system_clock::time_point{}, "1970-01-01"},
      {system_clock::time_point{} - 1s, "1970-01-01"},
      {utc_at(year{2025} / 1 / 9, 23h + 59min + 59s), "2025-01-09"},
      {utc_at(year{2024} / 2 / 29, 0s), "2024-02-29"},
      {utc_at(year{2100} / 3 / 1, 12h), "2100-03-01"},
      {utc_at(year{1970} / 1 / 1, 23h + 59min + 59s), "1970-01-01"},
      {utc_at(year{1970} / 1 / 2, 0s), "1970-01-02"},
  };
  for (const auto& [when, text] : cases) EXPECT_EQ(today_marker(when), text);
  EXPECT_EQ(today_marker().size(), 10u);
}

// ---- the backup ----

Result<std::string> php_eval(const ServerPaths& paths, const std::string& code, std::vector<std::string> args = {}) {
  // The code runs through php -r, and the arguments after "--" reach the script as $argv[1]
  // onward. It runs in the API folder, and the answer is the output.
  std::vector<std::string> all = {"-r", code, "--"};
  all.insert(all.end(), args.begin(), args.end());
  return run_php_to_completion(paths, all, paths.api_dir);
}

// This creates the items table in WAL mode in the database that DB_DATABASE names. It inserts
// $argv[1] rows of $argv[2] random bytes in a single transaction.
constexpr const char* kMakeDatabase =
    "$db = new PDO('sqlite:' . getenv('DB_DATABASE'));"
    "$db->exec('PRAGMA journal_mode = wal');"
    "$db->exec('CREATE TABLE items (id INTEGER PRIMARY KEY, body BLOB)');"
    "$db->beginTransaction();"
    "$s = $db->prepare('INSERT INTO items (body) VALUES (randomblob(?))');"
    "for ($i = 0; $i < (int) $argv[1]; $i++) $s->execute([(int) $argv[2]]);"
    "$db->commit();";

// "<integrity_check> <rows>" of a database file.
constexpr const char* kCheckCopy =
    "$db = new PDO('sqlite:' . $argv[1]);"
    "echo $db->query('PRAGMA integrity_check')->fetchColumn(), ' ', "
    "$db->query('SELECT count(*) FROM items')->fetchColumn();";

// The error_code overload makes a missing folder give an empty list; sorting keeps the comparisons
// independent of directory order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The backups folder is the one Paths sets, the stored files are under storage/app in the data
// folder, and the mirror is the "files" folder beside the copies.
struct BackupFixture {
  Paths p{true};
  const ServerPaths& paths = p.paths;
  fs::path backups = *p.paths.backups_dir;
  fs::path stored = p.paths.data_dir / "storage" / "app";
  fs::path mirror = backups / "files";

  void make_database(int rows = 3) {
    auto made = php_eval(paths, kMakeDatabase, {std::to_string(rows), "100"});
    ASSERT_TRUE(made) << made.error();
  }
  // A failed check answers its error after "failed: ", so a comparison with "ok N" shows what went
  // wrong.
  std::string check(const fs::path& copy) {
    auto checked = php_eval(paths, kCheckCopy, {copy.string()});
    return checked ? *checked : "failed: " + checked.error();
  }
};

// Eight old copies plus today's make nine; keeping the seven newest leaves 03 through 09 and
// deletes 01 and 02. The leftover .part file is removed, and notes.txt is not a copy, so it stays.
TEST(DailyBackup, KeepsTheSevenNewestCopiesAndMirrorsTheStoredFiles) {
  BackupFixture f;
  f.make_database(3);
  for (int day = 1; day <= 8; ++day)
    write_file(f.backups / ("tarvo-2025-01-0" + std::to_string(day) + ".sqlite"), "old");
  write_file(f.backups / "tarvo-2025-01-05.sqlite.part", "half a copy");  // left by a killed backup
  write_file(f.backups / "notes.txt", "the user's");
  write_file(f.stored / "public" / "photos" / "a.jpg", "AAAA");
  write_file(f.stored / "private" / "deep" / "er" / "doc.pdf", "PDF");

  auto done = backup_task(f.paths, "2025-01-09");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(names_in(f.backups),
            (std::vector<std::string>{"files", "notes.txt", "tarvo-2025-01-03.sqlite", "tarvo-2025-01-04.sqlite",
                                      "tarvo-2025-01-05.sqlite", "tarvo-2025-01-06.sqlite", "tarvo-2025-01-07.sqlite",
                                      "tarvo-2025-01-08.sqlite", "tarvo-2025-01-09.sqlite"}));
  // "ok 3" means the new copy passes the integrity check and holds the three rows made above.
  EXPECT_EQ(f.check(f.backups / "tarvo-2025-01-09.sqlite"), "ok 3");
  EXPECT_EQ(read_text(f.mirror / "public" / "photos" / "a.jpg"), "AAAA");
  EXPECT_EQ(read_text(f.mirror / "private" / "deep" / "er" / "doc.pdf"), "PDF");
  EXPECT_EQ(read_text(f.paths.data_dir / "last-backup"), "2025-01-09");
}

// The mirror decides by size. "jello" has the same five bytes as "hello", so it is not copied,
// while the six-byte "hello!" is. A file deleted from storage stays in the mirror.
TEST(DailyBackup, TheMirrorCopiesOnlyFilesWhoseSizeDiffersAndDeletesNothing) {
  BackupFixture f;
  f.make_database();
  write_file(f.stored / "a.txt", "hello");
  write_file(f.stored / "gone.txt", "soon deleted");
  ASSERT_TRUE(backup_task(f.paths, "2025-01-01"));
  EXPECT_EQ(read_text(f.mirror / "a.txt"), "hello");

  write_file(f.stored / "a.txt", "jello");
  fs::remove(f.stored / "gone.txt");
  ASSERT_TRUE(backup_task(f.paths, "2025-01-02"));
  EXPECT_EQ(read_text(f.mirror / "a.txt"), "hello") << "same size: not copied again";
  EXPECT_EQ(read_text(f.mirror / "gone.txt"), "soon deleted");

  write_file(f.stored / "a.txt", "hello!");
  ASSERT_TRUE(backup_task(f.paths, "2025-01-03"));
  EXPECT_EQ(read_text(f.mirror / "a.txt"), "hello!");
}

TEST(DailyBackup, AStoredFileThatCantBeMirroredLeavesTheDayUndone) {
  BackupFixture f;
  f.make_database();
  // Root copies whatever it may read, so the failures are made by name: a
  // file standing where the mirror needs a folder, and a link to nothing.
  write_file(f.stored / "blocked" / "x.txt", "x");
  write_file(f.mirror / "blocked", "a file where the folder should be");
  fs::create_directories(f.stored);
  fs::create_symlink(f.p.dir.path() / "nowhere", f.stored / "dangling");
  write_file(f.stored / "zz" / "fine.txt", "fine");

  ::testing::internal::CaptureStderr();
  auto done = backup_task(f.paths, "2025-01-09");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(done);
  // Two stored files fail: the one whose mirror folder is blocked by a file and the dangling link.
  // The error counts both, and stderr gets one line for each.
  EXPECT_NE(done.error().find("2 could not be mirrored"), std::string::npos) << done.error();
  EXPECT_FALSE(fs::exists(f.paths.data_dir / "last-backup")) << "the day must be tried again";
  EXPECT_EQ(read_text(f.mirror / "zz" / "fine.txt"), "fine") << "the other files are still mirrored";
  // The database copy is still made even though the day is left undone.
  EXPECT_TRUE(fs::exists(f.backups / "tarvo-2025-01-09.sqlite"));
  EXPECT_NE(log.find("blocked/x.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("dangling"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;

  // Once the obstacles are gone, the retry completes the day.
  fs::remove(f.mirror / "blocked");
  fs::remove(f.stored / "dangling");
  auto again = backup_task(f.paths, "2025-01-09");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(read_text(f.mirror / "blocked" / "x.txt"), "x");
  EXPECT_EQ(read_text(f.paths.data_dir / "last-backup"), "2025-01-09");
}

// The first two launchers keep their last argument in $a, write 8192 zero bytes to it, and then
// exit 1 or kill themselves. A complete copy of the same day must survive with no .part file left.
// In the third case Documents is a regular file, so the backups folder can't be made.
TEST(DailyBackup, AFailedBackupLeavesNoTruncatedCopyAndNoMarker) {
  // An earlier complete copy of the same day must survive a failed rerun.
  struct Case {
    const char* name;
    const char* php;  // the PHP launcher, or nullptr for the package's own
    bool documents;   // the backups folder can be made
  } cases[] = {
      {"PHP exits with an error half-way", "#!/bin/sh\nfor a; do :; done\nhead -c 8192 /dev/zero > \"$a\"\nexit 1\n",
       true},
      {"PHP is killed half-way", "#!/bin/sh\nfor a; do :; done\nhead -c 8192 /dev/zero > \"$a\"\nkill -9 $$\n", true},
      {"the backups folder can't be made", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackupFixture f;
    if (c.php) {
      write_file(f.paths.php_exe, c.php);
      fs::permissions(f.paths.php_exe, fs::perms::owner_all);
    }
    ServerPaths paths = f.paths;
    if (c.documents) {
      write_file(f.backups / "tarvo-2025-01-09.sqlite", "complete");
    } else {
      write_file(f.p.dir.path() / "Documents", "a file, not a folder");
    }
    EXPECT_FALSE(backup_task(paths, "2025-01-09"));
    EXPECT_FALSE(fs::exists(paths.data_dir / "last-backup"));
    if (c.documents) {
      EXPECT_EQ(names_in(f.backups), std::vector<std::string>{"tarvo-2025-01-09.sqlite"}) << "no part left";
      EXPECT_EQ(read_text(f.backups / "tarvo-2025-01-09.sqlite"), "complete");
    }
  }
  // A default ServerPaths has no backups folder at all, and backup_task must fail.
  ServerPaths none;
  EXPECT_FALSE(backup_task(none, "2025-01-09")) << "no Documents folder";
}

// The real server package (tools/make-php-runtime.sh), made once.
class RealPackageBackup : public ::testing::Test {
 protected:
  // The package is built once for the whole suite by the tools script, with its output kept for
  // the message in SetUp. dir_ is heap-held so it lasts across tests until TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new TempDir("tarvo-backup-package-");
    const fs::path script =
        fs::path(__FILE__).parent_path().parent_path().parent_path() / "tools" / "make-php-runtime.sh";
    log_ = command_output("sh '" + script.string() + "' '" + (dir_->path() / "package").string() + "' 2>&1");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Every test gets a fresh data folder beside the shared package; the assertion reports the
  // script's output if the package was not built.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(dir_->path() / "package" / "php" / "php")) << "make-php-runtime.sh failed: " << log_;
    paths_.php_exe = dir_->path() / "package" / "php" / "php";
    paths_.api_dir = dir_->path() / "package" / "api";
    paths_.data_dir = data_.path() / "server";
    paths_.version = "1.11.2";
    paths_.backups_dir = data_.path() / "backups";
    fs::create_directories(paths_.data_dir);
  }

  static TempDir* dir_;
  static std::string log_;
  TempDir data_;
  ServerPaths paths_;
};
TempDir* RealPackageBackup::dir_ = nullptr;
std::string RealPackageBackup::log_;

TEST_F(RealPackageBackup, CopiesADatabaseThatIsBeingWrittenTo) {
  // The database starts with 20000 rows of 1000 random bytes, so that the copy takes long enough
  // to overlap the writer.
  auto made = php_eval(paths_, kMakeDatabase, {"20000", "1000"});
  ASSERT_TRUE(made) << made.error();

  // A writer that commits inserts and deletes until told to stop.
  const fs::path stop_file = data_.path() / "stop-writing";
  platform::ProcessSpec writer = php_command(paths_, paths_.api_dir);
  // The writer commits batches of 50 inserts plus deletes. It waits up to 30 s for a lock. After
  // its fifth commit it touches the ".writing" file, so the backup begins only once writes are
  // under way.
  writer.arg("-r")
      .arg(
          "$db = new PDO('sqlite:' . getenv('DB_DATABASE')); $db->exec('PRAGMA busy_timeout = 30000');"
          "$s = $db->prepare('INSERT INTO items (body) VALUES (randomblob(1000))'); $n = 0;"
          "while (!file_exists($argv[1])) { $db->beginTransaction();"
          "  for ($i = 0; $i < 50; $i++) $s->execute();"
          "  $db->exec('DELETE FROM items WHERE id % 7 = 0 AND id > (SELECT max(id) - 200 FROM items)');"
          "  $db->commit(); if (++$n == 5) touch($argv[1] . '.writing'); }")
      .arg("--")
      .arg(stop_file.string());
  auto child = platform::spawn_in_job(writer);
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(wait_until(20s, [&] { return fs::exists(stop_file.string() + ".writing"); }));

  auto done = backup_task(paths_, "2025-01-09");
  // The stop file is written only after the backup has returned, so the writer keeps writing
  // through the whole copy.
  write_file(stop_file, "");
  const platform::ExitStatus writer_end = child->wait();
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(writer_end.success()) << "the writer was never locked out";

  EXPECT_EQ(names_in(*paths_.backups_dir), std::vector<std::string>{"tarvo-2025-01-09.sqlite"});
  auto checked = php_eval(paths_, kCheckCopy, {(*paths_.backups_dir / "tarvo-2025-01-09.sqlite").string()});
  ASSERT_TRUE(checked) << checked.error();
  // "ok " shows the copy passes the integrity check, and the row count after it must be at least
  // the 20000 rows made before the writer began.
  ASSERT_EQ(checked->substr(0, 3), "ok ") << *checked;
  EXPECT_GE(std::stoi(checked->substr(3)), 20000) << *checked;
  EXPECT_EQ(read_text(paths_.data_dir / "last-backup"), "2025-01-09");
}

}  // namespace
}  // namespace tarvo
