// Start with the user's session. The Linux implementation writes an XDG
// autostart entry that starts this executable with the launch arguments.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

}  // namespace tarvo::platform
