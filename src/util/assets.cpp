/*
 * Looks up and unpacks the files of the embedded web application. find binary-searches the table
 * by path, and resolve turns a request path into a table path first: it percent-decodes it, drops
 * leading slashes and treats an empty path as index.html. asset_bytes then inflates a found
 * asset's brotli stream into a buffer of its recorded raw size.
 */
#include "util/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tarvo {

const Asset* AssetTable::find(std::string_view path) const {
  // lower_bound needs assets_ sorted by path under string_view's < ordering; in an unsorted table,
  // lookups can miss files that are present.
  auto it = std::lower_bound(assets_.begin(), assets_.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  if (it == assets_.end() || it->path != path) return nullptr;
  return &*it;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    int hi = -1, lo = -1;
    // A '%' without two hex digits after it is copied as is, so "%4" or "%zz" stays literal, while
    // "%41" becomes "A".
    if (in[i] == '%' && i + 2 < in.size() && (hi = hex_value(in[i + 1])) >= 0 && (lo = hex_value(in[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

}  // namespace

const Asset* AssetTable::resolve(std::string_view request_path) const {
  std::string path = percent_decode(request_path);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  if (const Asset* a = find(path)) return a;
  auto slash = path.rfind('/');
  std::string_view last =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  // An extensionless last segment is treated as an application route: "app/settings" falls back to
  // index.html, while a missing "app/x.js" gives null.
  if (last.find('.') == std::string_view::npos) return find("index.html");
  return nullptr;
}

Result<std::string> asset_bytes(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  std::size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  // A stream that fails to decode, or decodes to a size other than raw_size, is reported as
  // corrupt.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.raw_size)
    return err("embedded asset " + std::string(asset.path) + " is corrupt");
  return out;
}

}  // namespace tarvo
