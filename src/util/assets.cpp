#include "util/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tarvo {

const Asset* AssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(assets_.begin(), assets_.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  if (it == assets_.end() || it->path != path) return nullptr;
  return &*it;
}

Result<std::string> asset_bytes(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  std::size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(asset.size, asset.data, &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.raw_size)
    return err("embedded asset " + std::string(asset.path) + " is corrupt");
  return out;
}

}  // namespace tarvo
