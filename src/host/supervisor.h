// The supervisor of a running server. One thread per running server runs
// passes of about one second until the server's stop flag is set; each pass:
//   1. starts the daily backup (a detached thread) once 120 s have passed,
//      unless one is running, today's backup is done ("last-backup" holds
//      today's UTC date) or the last attempt failed less than 10 minutes ago;
//   2. restarts dead PHP workers under the pool's workers lock, each on its
//      own port, so the gateway never sees a change of index or port;
//   3. keeps one queue worker running, starting it at most every 10 s;
//   4. runs the scheduler once per UTC minute, never twice in one minute,
//      and not while the previous run is still going;
//   5. waits ten times 100 ms, looking at the stop flag before each wait.
// When the loop ends it terminates and waits for the queue worker and the
// scheduler run; the workers are left to the server's stop, and a backup
// thread runs on to its end.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/bundle.h"
#include "host/daily_backup.h"
#include "host/worker_pool.h"
#include "platform/process.h"
#include "util/result.h"

namespace tarvo {

// Where the supervisor reads the time and how it waits. The real one is the
// steady clock, the system clock and a real sleep; tests drive passes on a
// clock of their own. Called from the supervisor and its backup threads.
class SupervisorClock {
 public:
  virtual ~SupervisorClock() = default;
  virtual std::chrono::steady_clock::time_point monotonic() = 0;
  virtual std::chrono::system_clock::time_point utc() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

std::shared_ptr<SupervisorClock> system_supervisor_clock();

// What a supervisor runs on. The defaults are the program's own.
struct SupervisorOptions {
  std::shared_ptr<SupervisorClock> clock = system_supervisor_clock();
  // Starts the queue worker and the scheduler runs.
  std::function<Result<platform::Child>(const platform::ProcessSpec&)> spawn = platform::spawn_in_job;
  // The body of one backup thread, given today's date ("YYYY-MM-DD"); a
  // failure is an attempt that ended without writing "last-backup".
  std::function<Result<void>(const ServerPaths&, const std::string& today)> backup = backup_task;
};

// Time between the supervisor's start and its first backup, and between a
// failed backup and the next attempt.
inline constexpr std::chrono::seconds kFirstBackupDelay{120};
inline constexpr std::chrono::minutes kBackupRetryDelay{10};

// The passes above on the calling thread, until `stop` is set.
void host_worker_loop(const ServerPaths& paths, WorkerPool& pool, const std::atomic<bool>& stop,
                      const SupervisorOptions& options = {});

// The supervisor thread for a running server, on the real clock. Throws
// std::system_error when the thread can't be created.
std::optional<std::thread> spawn_worker_thread(const ServerPaths& paths, std::shared_ptr<WorkerPool> pool,
                                               std::shared_ptr<std::atomic<bool>> stop);

}  // namespace tarvo
