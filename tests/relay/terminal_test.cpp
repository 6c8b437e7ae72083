// The pieces of the push protocol the relay reads.
#include <gtest/gtest.h>

#include "relay/terminal.h"

namespace tarvo::relay {
namespace {

// Each case gives a URL, a key and the expected result, with std::nullopt meaning absent; together
// they show that matching runs on the raw query text with no decoding and no case folding.
TEST(QueryParam, TakesTheFirstExactPieceRaw) {
  struct Case {
    const char* url;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"/iclock/cdata?SN=A1&table=ATTLOG", "SN", "A1"},
      {"/iclock/cdata?SN=A1&table=ATTLOG", "table", "ATTLOG"},
      {"/iclock/cdata?sn=A1", "SN", std::nullopt},     // names are case-sensitive
      {"/iclock/cdata?SN=A1&SN=B2", "SN", "A1"},       // the first wins
      {"/iclock/cdata?SN&SN=B2", "SN", "B2"},          // a piece without "=" is skipped
      {"/iclock/cdata?SN=", "SN", ""},                 // present, empty
      {"/iclock/cdata?SN=a=b", "SN", "a=b"},           // the rest after the first "="
      {"/iclock/cdata?x=1?SN=Z", "SN", std::nullopt},  // only the first "?" starts the query
      {"/iclock/cdata?SN=A%20B+C", "SN", "A%20B+C"},   // not decoded
      {"/iclock/cdata", "SN", std::nullopt},
      {"/iclock/cdata?options=ALL", "options", "ALL"},
  };
  // ASSERT on presence ends the test before the dereference below, so an absent result is never
  // read as a value, and the streamed URL and key name the failing case.
  for (const auto& c : cases) {
    auto got = query_param(c.url, c.key);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.url << " " << c.key;
    if (got) {
      EXPECT_EQ(*got, *c.value) << c.url << " " << c.key;
    }
  }
}

// The name is the last path segment with the query cut off and ".aspx" removed as often as it
// repeats; letter case is kept, and a path ending in "/" gives an empty name.
TEST(CommandName, DropsTheQueryAndEveryTrailingAspx) {
  EXPECT_EQ(command_name("/iclock/cdata?SN=1"), "cdata");
  EXPECT_EQ(command_name("/iclock/cdata.aspx?SN=1"), "cdata");
  EXPECT_EQ(command_name("/iclock/cdata.aspx.aspx"), "cdata");
  EXPECT_EQ(command_name("/iclock/getrequest.aspx?SN=1"), "getrequest");
  EXPECT_EQ(command_name("/iclock/CDATA?SN=1"), "CDATA");
  EXPECT_EQ(command_name("/iclock/"), "");
}

// Each body maps to the lines kept: split on LF, trailing CRs removed, white-space-only lines
// dropped, and invalid UTF-8 replaced as each case comments.
TEST(BodyLines, DecodesSplitsAndDropsBlankLines) {
  struct Case {
    std::string body;
    std::vector<std::string> lines;
  } cases[] = {
      {"1\t2024-05-01 08:00:00\t0\r\n\r\n2\t2024-05-01 08:01:00\t0\r\n",
       {"1\t2024-05-01 08:00:00\t0", "2\t2024-05-01 08:01:00\t0"}},
      {"a\r\r\r\nb", {"a", "b"}},              // every trailing CR goes
      {"  a  \n \t \n\xC2\xA0\n", {"  a  "}},  // kept lines are not trimmed; NBSP is white space
      {"\r\n\n", {}},
      {"", {}},
      {"x\xFFy", {"x\xEF\xBF\xBDy"}},                              // a lone invalid byte
      {"\xE2\x82z", {"\xEF\xBF\xBDz"}},                            // a cut sequence is one replacement
      {"\xF0\x9F\x98\x80!", {"\xF0\x9F\x98\x80!"}},                // valid 4-byte text stays
      {"\xED\xA0\x80", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},  // a surrogate: each byte replaced
      {"\xC0\xAF", {"\xEF\xBF\xBD\xEF\xBF\xBD"}},                  // overlong form
      {"tail\xE2\x82", {"tail\xEF\xBF\xBD"}},
  };
  // PrintToString escapes control and non-ASCII bytes, so a failure shows which body it was.
  for (const auto& c : cases) EXPECT_EQ(body_lines(c.body), c.lines) << ::testing::PrintToString(c.body);
}

// Lines are joined by "\n" with none after the last, and the serial is the only part that varies.
TEST(DefaultHandshake, IsElevenLinesNamingTheTerminal) {
  EXPECT_EQ(default_handshake("A1"),
            "GET OPTION FROM: A1\nATTLOGStamp=9999\nOPERLOGStamp=9999\nATTPHOTOStamp=9999\nErrorDelay=30\nDelay=5\n"
            "TransTimes=00:00;14:05\nTransInterval=1\nTransFlag=TransData AttLog EnrollUser ChgUser EnrollFP ChgFP "
            "FACE\nRealtime=1\nEncrypt=None");
  // An empty serial is not refused: the first line keeps its trailing space.
  EXPECT_TRUE(default_handshake("").starts_with("GET OPTION FROM: \n"));
}

// Outcomes: outside when the path, after percent-encoded dots, slashes and backslashes and dot
// segments are resolved, leaves "/iclock/"; unsendable for a space, DEL, another control byte or a
// fragment; otherwise ok.
TEST(CheckTarget, DecidesOnThePathAsAServerWouldResolveIt) {
  struct Case {
    const char* target;
    TargetCheck check;
  } cases[] = {
      {"/iclock/cdata?SN=A1&table=ATTLOG", TargetCheck::ok},
      {"/iclock/getrequest.aspx?SN=A1&INFO=Ver%208.0,1,10.0.0.5", TargetCheck::ok},
      {"/iclock/cdata?x=../../api&y=%2e%2e%2f", TargetCheck::ok},  // the query is no path
      {"/iclock/a.b/c..d/...", TargetCheck::ok},                   // dots inside names
      {"/iclock/", TargetCheck::ok},
      {"/iclock", TargetCheck::outside},
      {"/ICLOCK/cdata", TargetCheck::outside},
      {"/api/v1/members", TargetCheck::outside},
      {"/iclock/../api", TargetCheck::outside},
      {"/iclock/..", TargetCheck::outside},
      {"/iclock/./cdata", TargetCheck::outside},
      {"/iclock/%2e%2e/api", TargetCheck::outside},
      {"/iclock/%2E./api", TargetCheck::outside},
      {"/iclock/.%2E/api", TargetCheck::outside},
      {"/iclock/cdata%2easpx", TargetCheck::outside},
      {"/iclock/..%2fapi", TargetCheck::outside},
      {"/iclock/a%2Fb", TargetCheck::outside},
      {"/iclock/..%5Capi", TargetCheck::outside},
      {"/iclock/..\\api", TargetCheck::outside},
      {"/iclock%2f..%2fapi", TargetCheck::outside},
      {"/iclock/getrequest?SN=A 1", TargetCheck::unsendable},
      {"/iclock/getrequest?SN=A\x7f", TargetCheck::unsendable},
      {"/iclock/getrequest?SN=A\x01", TargetCheck::unsendable},
      {"/iclock/getrequest?SN=A1#x", TargetCheck::unsendable},
      {"/iclock/getrequest#x", TargetCheck::unsendable},
      {"/iclock/getrequest#/../../api", TargetCheck::outside},
  };
  // The last case shows that dot segments after "#" still count toward the path, and outside is
  // then reported rather than unsendable.
  for (const auto& c : cases) EXPECT_EQ(check_target(c.target), c.check) << c.target;
}

// Tab and bytes at 0x80 or above pass, so UTF-8 text is accepted; CR, LF, DEL, other controls and
// NUL are refused.
TEST(HeaderValue, RefusesLineBreaksAndControls) {
  EXPECT_TRUE(valid_header_value("text/plain; charset=UTF-8"));
  EXPECT_TRUE(valid_header_value("a\tb \xC3\xA9"));
  EXPECT_TRUE(valid_header_value(""));
  for (const char* bad : {"text/plain\r\nX-Injected: 1", "a\nb", "a\rb", "a\x7f", "a\x01"})
    EXPECT_FALSE(valid_header_value(bad)) << bad;
  // The explicit length 3 keeps the NUL inside the value; a plain literal would stop at it and
  // test only "a".
  EXPECT_FALSE(valid_header_value(std::string("a\0b", 3)));
}

// Every result has the fixed form "Day, DD Mon YYYY HH:MM:SS GMT"; the 999 ms case shows fractions
// are dropped, not rounded up.
TEST(HttpDate, IsAnImfFixdateInGmtToTheWholeSecond) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    std::chrono::system_clock::time_point at;
    const char* text;
  } cases[] = {
      {std::chrono::system_clock::time_point{}, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {std::chrono::system_clock::time_point{seconds(784111777)}, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {std::chrono::system_clock::time_point{seconds(951868800)}, "Wed, 01 Mar 2000 00:00:00 GMT"},
      {std::chrono::system_clock::time_point{seconds(1709251199) + milliseconds(999)}, "Thu, 29 Feb 2024 23:59:59 GMT"},
      {std::chrono::system_clock::time_point{seconds(2147483648LL)}, "Tue, 19 Jan 2038 03:14:08 GMT"},
  };
  for (const auto& c : cases) EXPECT_EQ(http_date(c.at), c.text);
}

}  // namespace
}  // namespace tarvo::relay
