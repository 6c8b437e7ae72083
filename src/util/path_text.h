// Paths from and to UTF-8 text. The page, the JSON files and the logs speak
// UTF-8; a path built from a narrow string would be read in the system's
// code page on some systems, so every text path goes through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
  std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace tarvo
