// Boost.Beast as this module uses it. Beast's own string_view type
// (boost::string_view) is kept: other parts of the program include Beast
// without BOOST_BEAST_USE_STD_STRING_VIEW, and all of them must agree.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include <boost/beast/core/file_posix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace tarvo {

// "No limit" for a parser's body. Beast 1.74 compares the length with an
// empty optional limit as if it were exceeded, so boost::none can't be used.
inline constexpr std::uint64_t kNoBodyLimit = std::numeric_limits<std::uint64_t>::max();

inline std::string_view to_std(boost::beast::string_view s) { return {s.data(), s.size()}; }
inline boost::beast::string_view to_beast(std::string_view s) { return {s.data(), s.size()}; }

}  // namespace tarvo
