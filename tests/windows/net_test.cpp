// Winsock sockets: connects with a time limit, loopback exchanges, readiness,
// the waker and the PC's own addresses.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net.h"

namespace net = tarvo::platform::net;
using namespace std::chrono_literals;

namespace {

// A loopback listener and one connection accepted from it.
struct Pair {
  net::Socket listener;
  net::Socket client;
  net::Socket server;
};

// Builds a connected loopback trio with EXPECT rather than ASSERT, since GoogleTest's ASSERT only
// works in functions returning void. On any failure it returns the pair as filled so far, and
// callers detect that by checking server.valid().
Pair connected_pair() {
  Pair p;
  // Port 0 lets the system pick a free port, which local_address then reads back for the connect.
  auto l = net::listen(net::loopback(0));
  EXPECT_TRUE(l) << l.error();
  if (!l) return p;
  p.listener = std::move(l).value();
  auto at = net::local_address(p.listener.handle());
  EXPECT_TRUE(at) << at.error();
  auto c = net::connect(net::loopback(at->port()), 2000ms, net::ConnectOptions{false, true});
  EXPECT_TRUE(c) << c.error();
  if (!c) return p;
  p.client = std::move(c).value();
  // The connect has already succeeded against the listening socket, so this accept takes that
  // queued connection.
  auto s = net::accept(p.listener);
  EXPECT_TRUE(s) << s.error();
  if (s) p.server = std::move(s).value();
  return p;
}

// Reads until want bytes have arrived, but stops early when nothing is readable for 2 s, when recv
// fails, or when recv returns 0 bytes at the peer's end. The result can therefore be short, and
// callers see that as a mismatch against the expected text.
std::string receive(net::Handle h, std::size_t want) {
  std::string out;
  char buf[4096];
  while (out.size() < want) {
    auto ready = net::wait_readable(h, 2000ms);
    if (!ready || !*ready) break;
    net::Io io = net::recv(h, buf, sizeof buf);
    if (io.failed() || io.bytes == 0) break;
    out.append(buf, io.bytes);
  }
  return out;
}

}  // namespace

TEST(Net, AConnectToAPortNobodyListensOnFailsWithTheSystemsText) {
  // A port that was free a moment ago.
  std::uint16_t port = 0;
  {
    // The listener closes when this block ends, so connecting to its port afterwards finds nobody
    // listening.
    auto l = net::listen(net::loopback(0));
    ASSERT_TRUE(l) << l.error();
    port = net::local_address(l->handle())->port();
  }
  std::error_code code;
  auto started = std::chrono::steady_clock::now();
  auto c = net::connect(net::loopback(port), 1500ms, {}, &code);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(c);
  EXPECT_FALSE(c.error().empty());
  EXPECT_EQ(c.error().find("error "), std::string::npos) << c.error();  // a message, not a bare number
  // Windows retries a refused loopback connect for a while: refused, or the
  // time limit, whichever comes first.
  EXPECT_TRUE(net::refused(code) || code == net::timeout_error()) << code.value() << " " << c.error();
  if (code == net::timeout_error()) {
    EXPECT_EQ(c.error(), net::error_text(net::timeout_error()));
  }
  EXPECT_LT(took, 15s);  // not the system's own 21 s of retries
}

TEST(Net, ListenAcceptAndEchoOverLoopback) {
  Pair p = connected_pair();
  ASSERT_TRUE(p.server.valid());
  auto peer = net::peer_address(p.server.handle());
  ASSERT_TRUE(peer) << peer.error();
  EXPECT_EQ(peer->host(), "127.0.0.1");
  EXPECT_TRUE(peer->is_ipv4());

  net::Io sent = net::send(p.client.handle(), "ping", 4);
  ASSERT_FALSE(sent.failed()) << net::error_text(sent.error);
  EXPECT_EQ(receive(p.server.handle(), 4), "ping");

  // Gathered pieces arrive in order as one stream.
  const net::ConstBuffer pieces[] = {{"po", 2}, {"", 0}, {"ng!", 3}};
  net::Io gathered = net::send_buffers(p.server.handle(), pieces);
  ASSERT_FALSE(gathered.failed()) << net::error_text(gathered.error);
  EXPECT_EQ(gathered.bytes, 5u);
  EXPECT_EQ(receive(p.client.handle(), 5), "pong!");

  // The peer's end: a read of 0 bytes.
  net::shutdown(p.client.handle(), net::Shutdown::send);
  char buf[8];
  ASSERT_TRUE(*net::wait_readable(p.server.handle(), 2000ms));
  net::Io end = net::recv(p.server.handle(), buf, sizeof buf);
  EXPECT_FALSE(end.failed());
  EXPECT_EQ(end.bytes, 0u);
}

TEST(Net, PollTellsWhichSocketIsReadyAndDontWaitDoesNotWait) {
  Pair a = connected_pair();
  Pair b = connected_pair();
  ASSERT_TRUE(a.server.valid() && b.server.valid());

  EXPECT_FALSE(*net::wait_readable(a.server.handle(), 0ms));
  char buf[8];
  // The final true asks recv not to wait; with no data queued it must fail at once with a
  // would-block error instead of hanging.
  net::Io nothing = net::recv(a.server.handle(), buf, sizeof buf, true);
  EXPECT_TRUE(nothing.failed());
  EXPECT_TRUE(net::would_block(nothing.error));

  // One byte on b makes only b.server readable, while a.client has an empty send buffer and should
  // be writable, hence at least 2 ready entries.
  ASSERT_FALSE(net::send(b.client.handle(), "x", 1).failed());
  net::PollEntry entries[] = {
      {a.server.handle(), true, false}, {b.server.handle(), true, false}, {a.client.handle(), false, true}};
  auto ready = net::poll(entries, 2000ms);
  ASSERT_TRUE(ready) << ready.error();
  EXPECT_GE(*ready, 2);
  EXPECT_FALSE(entries[0].readable);
  EXPECT_TRUE(entries[1].readable);
  EXPECT_TRUE(entries[2].writable);
  EXPECT_FALSE(entries[2].readable);

  // Nothing ready: the time runs out.
  net::PollEntry idle[] = {{a.server.handle(), true, false}};
  auto none = net::poll(idle, 50ms);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
}

TEST(Net, AWakerWakesAThreadWaitingInPoll) {
  auto waker = net::Waker::make();
  ASSERT_TRUE(waker) << waker.error();
  EXPECT_FALSE(*net::wait_readable(waker->handle(), 0ms));

  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    net::PollEntry e[] = {{waker->handle(), true, false}};
    auto r = net::poll(e, 10000ms);
    woke = r && *r == 1 && e[0].readable;
  });
  // Gives the thread time to enter poll, so woke still being false shows poll had not returned
  // before the wake.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(woke);
  // Two wakes before a single drain check that drain clears every pending wake, since no readiness
  // may remain afterwards.
  waker->wake();
  waker->wake();
  waiter.join();
  EXPECT_TRUE(woke);

  waker->drain();
  EXPECT_FALSE(*net::wait_readable(waker->handle(), 0ms));
}

TEST(Net, LocalAddressesLeaveLoopbackOut) {
  for (bool include_down : {false, true}) {
    for (const auto& a : net::local_ipv4_addresses(include_down)) {
      // rfind with a start of 0 only matches at the beginning, so this checks that no address
      // starts with 127.
      EXPECT_NE(a.address.rfind("127.", 0), 0u) << a.interface_name;
      EXPECT_TRUE(net::ipv4(a.address, 0).has_value()) << a.address;
      EXPECT_LE(a.prefix, 32u);
    }
  }
}

TEST(Net, ResolvesNumericAddressesAndNamesTheFailure) {
  auto found = net::resolve("127.0.0.1", 8080);
  ASSERT_TRUE(found) << found.error();
  ASSERT_FALSE(found->empty());
  EXPECT_EQ(found->front().host(), "127.0.0.1");
  EXPECT_EQ(found->front().port(), 8080);

  // The .invalid top-level name is reserved and never resolves, so this lookup fails without
  // depending on the network.
  auto missing = net::resolve("no-such-host.invalid", 80);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

TEST(Net, AReceiveTimeOutThatRunsOutReadsAsTimedOut) {
  Pair p = connected_pair();
  ASSERT_TRUE(p.server.valid());
  // No data is ever sent, so the blocking recv below can only end by the 100 ms limit running out.
  ASSERT_TRUE(net::set_receive_timeout(p.server.handle(), 100ms));
  char buf[8];
  net::Io io = net::recv(p.server.handle(), buf, sizeof buf);
  ASSERT_TRUE(io.failed());
  EXPECT_TRUE(net::timed_out(io.error)) << io.error.value();
  EXPECT_FALSE(net::error_text(io.error).empty());
}

TEST(Net, SendFileSendsFromTheOffsetAndAdvancesIt) {
  const auto path = std::filesystem::temp_directory_path() / L"tarvo-net-send-file.bin";
  std::string content(100000, '\0');
  // Fills 100000 bytes with a repeating a-to-z pattern so a misplaced offset shows up as wrong
  // content.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Pair p = connected_pair();
  ASSERT_TRUE(p.server.valid());

  std::uint64_t offset = 10;
  std::string got;
  // The reader runs concurrently so the client drains its side while the server sends; it expects
  // the 99990 bytes that follow the first 10.
  std::thread reader([&] { got = receive(p.client.handle(), content.size() - 10); });
  // The loop relies on send_file moving offset forward by what it sent; each call asks for all
  // remaining bytes but may send fewer.
  while (offset < content.size()) {
    ASSERT_TRUE(*net::wait_writable(p.server.handle(), 2000ms));
    net::Io io = net::send_file(p.server.handle(), reinterpret_cast<std::intptr_t>(file), offset,
                                content.size() - static_cast<std::size_t>(offset));
    ASSERT_FALSE(io.failed()) << net::error_text(io.error);
    ASSERT_GT(io.bytes, 0u);
  }
  reader.join();
  ::CloseHandle(file);
  std::filesystem::remove(path);
  EXPECT_EQ(offset, content.size());
  EXPECT_TRUE(got == content.substr(10)) << got.size();
}
