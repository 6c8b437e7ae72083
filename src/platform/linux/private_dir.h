// A folder of this process's own under the system's temporary folder
// (mode 0700, made with mkdtemp), removed with everything in it when the
// object goes. `dir` is empty when it could not be made; errno tells why.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvo::platform {

struct PrivateDir {
  std::filesystem::path dir;
  explicit PrivateDir(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) dir = pattern;
  }
  ~PrivateDir() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
};

}  // namespace tarvo::platform
