// The web application embedded in the program: one brotli-compressed blob
// per file, sorted by path. Generated at build time by tools/embed_assets.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tarvo {

struct Asset {
  std::string_view path;  // relative, '/'-separated, no leading slash
  std::string_view mime;
  const unsigned char* data;  // brotli stream
  std::size_t size;
  std::size_t raw_size;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const Asset> assets) : assets_(assets) {}
  const Asset* find(std::string_view path) const;
  // The asset for a request path (percent-encoded, with or without a leading
  // slash): the file itself, "index.html" for the root, and index.html for a
  // route of the single-page application (a path whose last segment has no
  // dot). Null when there is no such file.
  const Asset* resolve(std::string_view request_path) const;
  std::size_t size() const { return assets_.size(); }
  std::span<const Asset> all() const { return assets_; }

 private:
  std::span<const Asset> assets_;
};

// Decompresses one asset.
Result<std::string> asset_bytes(const Asset& asset);

// Defined by the generated asset library the executable links.
const AssetTable& embedded_assets();

}  // namespace tarvo
