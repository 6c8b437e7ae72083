// Web relay boxes: host and path checks, the request, and how answers are
// judged, against a scripted box.
#include <gtest/gtest.h>

#include "gate/web_box.h"
#include "peers.h"

namespace tarvo::gate {
namespace {

using testing::GateApp;
using testing::Peer;
using testing::TcpFake;

// Builds a web_box gate's settings as gate.open takes them; port is the fake box's loopback port.
json box_gate(std::string host, std::uint16_t port, std::string path) {
  return {{"kind", "web_box"}, {"host", std::move(host)}, {"port", port}, {"openPath", std::move(path)}};
}

TEST(WebBox, Hosts) {
  // Each pair is input and prepared host: white space at both ends is trimmed, including the
  // multi-byte sequence before the third host, and nothing inside is changed.
  const std::pair<std::string, std::string> good[] = {{"192.168.1.60", "192.168.1.60"},
                                                      {" box.local\t", "box.local"},
                                                      {"\xE3\x80\x80"
                                                       "10.0.0.2\n",
                                                       "10.0.0.2"}};
  for (const auto& [host, trimmed] : good) {
    auto prepared = box_host(host);
    ASSERT_TRUE(prepared.ok()) << host;
    EXPECT_EQ(*prepared, trimmed);
  }
  // Anything that could alter the request line or its headers is refused; the error quotes the
  // trimmed host, so the empty and all-space inputs give the same text.
  const std::pair<std::string, std::string> bad[] = {
      {"192.168.1.60/open", "not a box address: 192.168.1.60/open"},
      {"box?x", "not a box address: box?x"},
      {"box#x", "not a box address: box#x"},
      {"my box", "not a box address: my box"},
      {"", "not a box address: "},
      {"   ", "not a box address: "},
      // Control characters would end up in the request's Host line.
      {"10.0.0.5\r\nX-Evil: 1", "not a box address: 10.0.0.5\r\nX-Evil: 1"},
      {"box\x01", "not a box address: box\x01"},
      {"box\xC2\x85x", "not a box address: box\xC2\x85x"},
  };
  for (const auto& [host, error] : bad) {
    auto prepared = box_host(host);
    ASSERT_FALSE(prepared.ok()) << host;
    EXPECT_EQ(prepared.error(), error);
  }
}

TEST(WebBox, Paths) {
  // A leading slash is added when missing, an empty path becomes "/", query and fragment pass
  // through, and non-ASCII bytes inside are kept.
  const std::pair<std::string, std::string> good[] = {{"relay/1/on", "/relay/1/on"},
                                                      {"  /open  ", "/open"},
                                                      {"", "/"},
                                                      {"/cgi?o=1&t=500#x", "/cgi?o=1&t=500#x"},
                                                      {"/caf\xC3\xA9", "/caf\xC3\xA9"},
                                                      {"\xC2\xA0/open\xC2\xA0", "/open"}};
  for (const auto& [path, prepared] : good) {
    auto p = box_path(path);
    ASSERT_TRUE(p.ok()) << path;
    EXPECT_EQ(*p, prepared);
  }
  // The error quotes the path after its slash is added ("open\tdoor" shows as "/open\tdoor"); the
  // two-byte sequence trimmed at the ends above is refused in the middle.
  const std::pair<std::string, std::string> bad[] = {
      {"/open door", "not a box path: /open door"},
      {"open\tdoor", "not a box path: /open\tdoor"},
      {"/a\xC2\xA0"
       "b",
       "not a box path: /a\xC2\xA0"
       "b"},
      {"/a\xE2\x80\xA8"
       "b",
       "not a box path: /a\xE2\x80\xA8"
       "b"},
      {"/a\x7F", "not a box path: /a\x7F"},
      {"/a\xC2\x9B", "not a box path: /a\xC2\x9B"},
      {"/a\r\nHost: x", "not a box path: /a\r\nHost: x"},
  };
  for (const auto& [path, error] : bad) {
    auto p = box_path(path);
    ASSERT_FALSE(p.ok()) << path;
    EXPECT_EQ(p.error(), error);
  }
}

TEST(WebBox, StatusOfAnswers) {
  // The status is the first three-digit run within 100 to 599 on the first line, which must start,
  // after white space, with HTTP in any case; "HTTP/1.1 2000 404" skips 2000 and gives 404.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"HTTP/1.1 200 OK\r\n", 200},
      {"http/1.0 302 Found\r\n", 302},
      {"HTTP/1.1 404 Not Found\r\n\r\n", 404},
      {"HTTP/1.1 503", 503},
      {"  \tHttp/1.1 500 Oops", 500},
      {"HTTP404", 404},
      {"HTTP/1.1 2000 404", 404},  // a run of four digits is passed over
      {"HTTP/1.1 099 404", 404},   // and three digits outside 100-599
      {"HTTP/1.1 600 x", std::nullopt},
      {"OK", std::nullopt},
      {"", std::nullopt},
      {"xHTTP/1.1 500", std::nullopt},
      {"OK\nHTTP/1.1 500", std::nullopt},  // only the first line counts
      {"HTTP/1.1\n500", std::nullopt},
  };
  for (const auto& [answer, status] : cases) EXPECT_EQ(box_status(answer), status) << answer;
}

TEST(WebBox, SendsOneGetAndSucceedsOnAGoodAnswer) {
  std::string request;
  TcpFake box([&](Peer& peer, int) {
    while (request.find("\r\n\r\n") == std::string::npos) {
      auto part = peer.read_some();
      if (part.empty()) break;
      request.append(part.begin(), part.end());
    }
    peer.write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  GateApp gate;
  auto answer = gate.open(box_gate(" 127.0.0.1 ", box.port(), "relay/1/on"));
  EXPECT_TRUE(answer.ok) << answer.value;
  // The host goes out trimmed, the path with its added slash, and the request asks for Connection:
  // close.
  EXPECT_EQ(request,
            "GET /relay/1/on HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Tarvo\r\nAccept: */*\r\nConnection: "
            "close\r\n\r\n");
  EXPECT_TRUE(gate.sleeps.empty());  // the box times its own output
}

TEST(WebBox, Outcomes) {
  struct Case {
    std::string reply;  // empty: close without a word
    bool ok;
  };
  // Only the failing statuses here (404, 503) fail the open; a redirect, an answer with no status
  // and a silent close all count as success.
  const Case cases[] = {{"HTTP/1.1 404 Not Found\r\n\r\n", false},
                        {"HTTP/1.0 503\r\n", false},
                        {"http/1.0 302 Found\r\n", true},
                        {"OK", true},
                        {"", true}};
  for (const auto& c : cases) {
    // A fresh box for each case; it reads the request once, then writes the scripted reply or
    // closes without one.
    TcpFake box([&](Peer& peer, int) {
      peer.read_some();
      if (!c.reply.empty()) peer.write(c.reply);
    });
    GateApp gate;
    auto answer = gate.open(box_gate("127.0.0.1", box.port(), "/open"));
    EXPECT_EQ(answer.ok, c.ok) << c.reply;
    if (!c.ok) {
      EXPECT_EQ(answer.value, "127.0.0.1: answered " + c.reply.substr(9, 3)) << c.reply;
    }
  }
}

TEST(WebBox, BadSettingsMakeNoConnection) {
  TcpFake box([](Peer& peer, int) { peer.read_some(); });
  GateApp gate;
  EXPECT_EQ(gate.open(box_gate("127.0.0.1/open", box.port(), "/o")).value, "not a box address: 127.0.0.1/open");
  EXPECT_EQ(gate.open(box_gate("127.0.0.1", box.port(), "/open door")).value, "not a box path: /open door");
  // Both bad settings are refused before connecting, so the listening box counts no connection.
  EXPECT_EQ(box.connections(), 0);
}

}  // namespace
}  // namespace tarvo::gate
