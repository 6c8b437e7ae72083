// diag_reach and diag_internet through the bridge, against this machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "diag/diag.h"
#include "diag/diag_app.h"
#include "diag/support.h"
#include "diag/tls_server.h"
#include "support/fakes.h"

namespace tarvo::diag {
namespace {

using testing::TestApp;

// A listening TCP port on 127.0.0.1, and a port that nothing listens on.
struct Ports {
  // Runs diag_reach and diag_internet through a TestApp against local endpoints. Ports gives one
  // loopback port that listens and one that refuses; DiagInternet installs DiagServices whose
  // settings point the name and address probes at TlsServer instances signed by a LocalCa. Tests
  // skip when ping or openssl is missing. They check each result's fields and key order, and which
  // probe's error is kept when the name probe fails.
  int listener = -1;
  std::uint16_t open = 0, closed = 0;
  Ports() {
    // Binds to port 0 on loopback so the system picks a free port, then reads that port back with
    // getsockname.
    auto bound = [](int fd) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      return ntohs(a.sin_port);
    };
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    open = bound(listener);
    ::listen(listener, 4);
    int spare = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    closed = bound(spare);
    ::close(spare);  // bound once, never listened: refused
  }
  // Only listener stays open; spare was closed in the constructor.
  ~Ports() { ::close(listener); }
};

TEST(DiagReach, ReachesALoopbackPortWithTheSystemsPing) {
  if (!platform::net::find_program("ping", platform::net::program_dirs())) GTEST_SKIP() << "ping is not installed";
  TestApp t;
  Ports ports;
  // Host with a leading space and a trailing tab; via reports the trimmed 127.0.0.1.
  auto open = call_ok(t, "diag_reach", {{"host", " 127.0.0.1\t"}, {"port", ports.open}});
  EXPECT_EQ(open["ping"], true) << open.dump();
  EXPECT_TRUE(open["ping_ms"].is_number_unsigned());
  EXPECT_EQ(open["tcp"], true);
  EXPECT_EQ(open["tcp_error"], nullptr);
  EXPECT_EQ(open["via"], "127.0.0.1");
  EXPECT_EQ(open["error"], nullptr);
  std::vector<std::string> keys;
  for (auto& [k, v] : open.items()) keys.push_back(k);
  // Key order is part of the answer, checked exactly as listed.
  EXPECT_EQ(keys, (std::vector<std::string>{"ping", "ping_ms", "tcp", "tcp_error", "via", "error"}));

  // The device answers ping but nothing listens on the port.
  auto closed = call_ok(t, "diag_reach", {{"host", "127.0.0.1"}, {"port", ports.closed}});
  EXPECT_EQ(closed["ping"], true);
  EXPECT_EQ(closed["tcp"], false);
  // tcp_error carries the system's text for a refused connect.
  EXPECT_EQ(closed["tcp_error"], "Connection refused");
}

class DiagInternet : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::LocalCa::available()) GTEST_SKIP() << "openssl is not installed";
    ca = std::make_unique<testing::LocalCa>();
  }
  json run(const InternetSettings& s) {
    // Each run installs fresh DiagServices with the given settings, so one fixture can try several
    // settings.
    t.app->manage(std::make_unique<DiagServices>(DiagServices{s, {}, {}, {}}));
    return call_ok(t, "diag_internet", json::object());
  }
  InternetSettings settings(const std::string& name_url, const std::string& address_url) {
    InternetSettings s;
    s.name_url = name_url;
    s.address_url = address_url;
    // ca_file points the probes at the test authority that signed the servers.
    s.ca_file = ca->ca.string();
    return s;
  }
  std::unique_ptr<testing::LocalCa> ca;
  TestApp t;
};

TEST_F(DiagInternet, TheNameProbeAnswersWithTheServersTime) {
  testing::TlsServer name(*ca, testing::TlsServer::http(200, "fl=1\nts=1700000000.5\nwarp=off\n"));
  testing::TlsServer address(*ca, testing::TlsServer::http(200, "ts=1\n"));
  auto r = run(settings(name.url(), address.url()));
  EXPECT_EQ(r["online"], true);
  EXPECT_EQ(r["dns"], true);
  EXPECT_TRUE(r["ms"].is_number_unsigned());
  // ts=1700000000.5 in seconds becomes 1700000000500 ms.
  EXPECT_EQ(r["server_time"], 1700000000500u);
  EXPECT_EQ(r["error"], nullptr);
  // A successful name probe means the address probe is never contacted.
  EXPECT_EQ(address.requests(), 0);  // not tried
  std::vector<std::string> keys;
  for (auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"online", "dns", "ms", "server_time", "error"}));
}

TEST_F(DiagInternet, AnAnswerWithoutTsStaysOnline) {
  testing::TlsServer name(*ca, testing::TlsServer::http(200, "fl=1\nh=x\n"));
  auto r = run(settings(name.url(), name.url()));
  EXPECT_EQ(r["online"], true);
  // With no ts line the answer stays online but server_time is null.
  EXPECT_EQ(r["server_time"], nullptr);
  EXPECT_TRUE(r["ms"].is_number_unsigned());
}

TEST_F(DiagInternet, BrokenNameResolutionFallsBackToTheAddress) {
  testing::TlsServer address(*ca, testing::TlsServer::http(200, "ts=42\n"));
  // The .invalid name cannot resolve, so the name probe fails and dns is false.
  const std::string name_url = address.url("trace.tarvo.invalid");
  auto r = run(settings(name_url, address.url()));
  EXPECT_EQ(r["online"], true);
  EXPECT_EQ(r["dns"], false);
  // ts=42 in seconds becomes 42000 ms, taken from the address probe.
  EXPECT_EQ(r["server_time"], 42000u);
  EXPECT_TRUE(r["ms"].is_number_unsigned());
  ASSERT_TRUE(r["error"].is_string());
  // error names the failed name URL even though online is true.
  EXPECT_TRUE(r["error"].get<std::string>().starts_with(name_url + ": ")) << r["error"];
}

TEST_F(DiagInternet, FailuresKeepTheNameProbesError) {
  testing::TlsServer missing(*ca, testing::TlsServer::http(404, "not here"));
  testing::TlsServer fine(*ca, testing::TlsServer::http(200, "ts=1\n"));
  struct Case {
    InternetSettings s;
    bool online;
    std::string error;
  } cases[] = {
      // An error status is a failure; the address probe then answers.
      {settings(missing.url(), fine.url()), true, missing.url() + ": HTTP status 404"},
      // Both fail: the second probe's error is dropped.
      {settings(missing.url(), missing.url()), false, missing.url() + ": HTTP status 404"},
  };
  for (const auto& c : cases) {
    auto r = run(c.s);
    EXPECT_EQ(r["online"], c.online);
    EXPECT_EQ(r["dns"], false);
    EXPECT_EQ(r["error"], c.error);
    if (!c.online) {
      // ms is checked as null only when both probes failed.
      EXPECT_EQ(r["ms"], nullptr);
    }
  }
  // A certificate that the trusted authorities do not vouch for.
  auto untrusted = settings(fine.url(), fine.url());
  untrusted.ca_file.clear();  // the system's store knows nothing of the test's authority
  auto r = run(untrusted);
  EXPECT_EQ(r["online"], false);
  EXPECT_TRUE(r["error"].get<std::string>().starts_with(fine.url() + ": ")) << r["error"];
}

}  // namespace
}  // namespace tarvo::diag
