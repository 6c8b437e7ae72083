// The diagnostics commands: diag_reach, diag_internet, diag_system and
// diag_fix, asynchronous commands of the bridge whose bodies run on the
// blocking pool.
#pragma once

#include <functional>
#include <string>

#include "diag/checks.h"
#include "diag/fix.h"
#include "lib/bridge.h"

namespace tarvo::diag {

// What the commands act through. Managed as a state only to change the
// settings or replace the system (tests); without it the defaults are used.
struct DiagServices {
  InternetSettings internet;
  Ping ping;                                              // empty: the system's ping
  std::function<json(const std::string& rule)> firewall;  // empty: the system's firewall
  FixServices fixes;
};

}  // namespace tarvo::diag

namespace tarvo {
bridge::CommandResult diag_reach(bridge::Args& args);
bridge::CommandResult diag_internet(bridge::Args& args);
bridge::CommandResult diag_system(bridge::Args& args);
bridge::CommandResult diag_fix(bridge::Args& args);
}  // namespace tarvo
