// Start with the user's session: a value in the user's Run key
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), named after the
// program, holding the quoted executable path and the launch arguments.
// Windows keeps the user's own on/off choice from the start-up apps list in
// ...\Explorer\StartupApproved\Run under the same name: an entry switched
// off there does not count as enabled, and enabling switches it back on.
#pragma once

#include <string>
#include <vector>

#include "platform/autostart.h"

namespace tarvo::platform {

inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kStartupApprovedRunKeyPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class RunKeyAutostart : public Autostart {
 public:
  // `executable` and `args` are UTF-8. The value is named `name`, or
  // `identifier` when the name is empty.
  RunKeyAutostart(std::string identifier, std::string name, std::string executable, std::vector<std::string> args);
  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;
  // The name of the value in the Run key.
  Result<std::wstring> value_name() const;
  // The command line the value holds once enabled.
  Result<std::wstring> command_line() const;

 private:
  std::string identifier_, name_, executable_;
  std::vector<std::string> args_;
};

}  // namespace tarvo::platform
