// How an elevated step ended, judged the same way on every system.
#include "platform/elevation.h"

namespace tarvo::platform {

Result<void> elevated_outcome(const ElevatedExit& exit) {
  if (exit.declined) return err("canceled");
  if (exit.code == 0) return {};
  return err("failed (" + std::to_string(exit.code) + ")");
}

Result<void> run_elevated_step(const std::vector<std::string>& argv, const ElevatedRunner& run) {
  TRY(exit, run(argv));
  return elevated_outcome(exit);
}

}  // namespace tarvo::platform
