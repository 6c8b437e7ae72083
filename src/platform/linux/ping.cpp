#include "platform/linux/network_spawn.h"
#include "platform/network.h"

namespace tarvo::platform {

// iputils' ping: one probe (-c 1), 1.5 s wait for its reply (-W takes
// seconds, fractions allowed), numeric output (-n). A reply line reads
// "64 bytes from 10.0.0.5: icmp_seq=1 ttl=64 time=0.4 ms". The process gets a
// little more than the wait in case it is slow to start.
Result<std::string> ping_once(const std::string& ip) {
  TRY(run, net::run_captured({"ping", "-n", "-c", "1", "-W", "1.5", ip}, std::chrono::milliseconds(3000), true));
  return run.out + run.err;
}

}  // namespace tarvo::platform
