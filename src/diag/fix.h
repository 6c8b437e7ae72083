// Fix: one repair of the PC's network that the page asks for, a JSON object
// tagged by "kind". Every field of a variant is required; other keys are
// ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/elevation.h"
#include "util/json.h"
#include "util/powershell_text.h"
#include "util/result.h"

namespace tarvo::diag {

struct RestartAdapter {
  std::string adapter;
};
struct StaticIp {
  std::string adapter;
  std::string address;
  std::uint8_t prefix = 0;
};
struct KeepAddress {
  std::string adapter;
  std::string address;
  std::uint8_t prefix = 0;
};
struct AutoAddress {
  std::string adapter;
};
struct Route {
  std::string adapter;
  std::string host;
};
struct CloseZkaccess {};
struct OpenSettings {
  std::string page;
};

using Fix = std::variant<RestartAdapter, StaticIp, KeepAddress, AutoAddress, Route, CloseZkaccess, OpenSettings>;

// The reason, when it does not parse, is the bridge's wording ("missing field
// `adapter`", "unknown variant `x`, expected one of ...").
Result<Fix> parse_fix(const json& value);

// The page's list of settings pages; anything else is "unknown page: {page}".
Result<void> check_settings_page(const std::string& page);

// The command line the Windows program starts for `fix`, after the same
// checks in the same order as fix_task (`self` is this program's process id,
// spared by close_zkaccess).
Result<CommandLine> windows_fix_command(const Fix& fix, std::uint32_t self);

// What fix_task acts through.
struct FixServices {
  platform::ElevatedRunner elevate = platform::run_elevated;
  // Where the settings applications are looked for; empty: PATH and the
  // system folders.
  std::vector<std::filesystem::path> program_dirs;
};

// Applies `fix`: the values are checked first (nothing is run when one is
// refused), then the change runs elevated; close_zkaccess and open_settings
// run without elevation.
Result<void> fix_task(const Fix& fix, const FixServices& services);

}  // namespace tarvo::diag
