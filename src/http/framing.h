// Checks on a request head that both of the program's HTTP listeners (the
// gym-PC gateway and the LAN listener layer) make on top of Beast's parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http/message.hpp>

namespace tarvo {

// ASCII case-insensitive equality, as header names and tokens compare.
bool iequals(std::string_view a, std::string_view b);

// The comma-separated tokens of every field named `field`, trimmed of
// spaces and tabs, in ASCII lower case, in order; empty tokens are left out.
std::vector<std::string> header_tokens(const boost::beast::http::fields& fields, boost::beast::http::field field);

// The framing rules Beast's parser leaves to the server. Beast refuses
// conflicting Content-Length values and a Content-Length after a chunked
// Transfer-Encoding; it takes a Transfer-Encoding that does not end in
// "chunked" as a request without a body, which would read the body as the
// next request. So: a Transfer-Encoding must end in "chunked", name it once
// and come without a Content-Length; an HTTP/1.1 request carries exactly one
// Host, an HTTP/1.0 request at most one.
bool well_framed(const boost::beast::http::request_header<>& head);

}  // namespace tarvo
