// The server tray's texts, sent by the page in its language.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/result.h"

namespace tarvo {

struct Labels {
  std::string open;
  std::optional<std::string> troubleshoot;
  std::string quit;
  std::string tooltip;
};

Labels default_labels();

// An object with the four keys (others ignored) or an array of the four
// values in order; `troubleshoot` may be null or absent.
Result<Labels> parse_labels(const json& value);

struct TrayLabels {
  std::mutex mutex;
  Labels labels = default_labels();

  Labels get() {
    std::lock_guard lock(mutex);
    return labels;
  }
  void set(Labels value) {
    std::lock_guard lock(mutex);
    labels = std::move(value);
  }
};

}  // namespace tarvo
