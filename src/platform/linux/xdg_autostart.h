// Start with the user's session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<identifier>.desktop) that starts this
// executable with the launch arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/autostart.h"

namespace tarvo::platform {

class XdgAutostart : public Autostart {
 public:
  XdgAutostart(std::string identifier, std::string name, std::string executable, std::vector<std::string> args);
  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;
  // Where the entry lives (resolved from the environment on each call).
  Result<std::filesystem::path> entry_path() const;

 private:
  std::string identifier_, name_, executable_;
  std::vector<std::string> args_;
};

}  // namespace tarvo::platform
