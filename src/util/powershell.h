// PowerShell's -EncodedCommand form: the script as UTF-16 little-endian (no
// byte-order mark), then standard Base64 with padding.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

std::string encode_powershell(std::string_view script);

}  // namespace tarvo
