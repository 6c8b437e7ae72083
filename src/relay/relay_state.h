// The fingerprint-terminal relay's shared state. Its folder holds the pending
// uploads and the saved upstream.
#pragma once

#include <filesystem>

namespace tarvo {

struct RelayState {
  std::filesystem::path folder;  // <app data>/fingerprint
};

}  // namespace tarvo
