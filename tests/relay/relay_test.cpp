// The terminal push relay end to end: terminals played by a raw HTTP client,
// the gym server by a scripted upstream on 127.0.0.1.
#include <gtest/gtest.h>

#include "platform/net.h"
#include "relay/fixture.h"
#include "relay/store.h"
#include "relay/terminal.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
using std::chrono::milliseconds;

// Drives the relay end to end through RelayRun over a temporary data folder, with an Upstream that
// records every request it sees and answers from a script, and plain HTTP requests playing the
// terminals. Each test starts the relay against up.base(), sends requests, then checks three
// things: what the terminal got back, what reached the upstream (seen(), count()), and the relay's
// own view through status(), events(), queued() and waiting(). Uploads are answered locally and
// delivered later in the background, so checks on delivery wait with eventually() instead of
// asserting at once. Closing and reopening the upstream is how the tests make the server
// unreachable and reachable again.
std::vector<Upload> queue_on_disk(RelayRun& run) { return run.queued(); }

// Keeps only the POST bodies, in the order seen() returns them, so an upload appears once per
// delivery attempt, retries included.
std::vector<std::string> posted_bodies(const Upstream& up) {
  std::vector<std::string> out;
  for (auto& s : up.seen())
    if (s.method == "POST") out.push_back(s.body);
  return out;
}

// The script echoes "up " plus the target, so a forwarded answer can be told apart from one the
// relay made itself.
TEST(Relay, RoutesEachRequestByPathAndMethod) {
  Upstream up;
  up.script([](const Upstream::Seen& s) { return Upstream::Answer{200, "up " + s.target}; });
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());

  struct Case {
    std::string method, target, body;
    int status;
    std::string answer;
  } cases[] = {
      {"GET", "/iclock", "", 404, "Not found"},
      {"GET", "/ICLOCK/cdata?SN=Z9", "", 404, "Not found"},
      {"POST", "/api/cdata?SN=Z9&table=ATTLOG", "1\t2\n", 404, "Not found"},
      {"GET", "/iclock/getrequest?SN=A1", "", 200, "up /iclock/getrequest?SN=A1"},
      {"GET", "/iclock/cdata?SN=A1&options=all&pushver=2.4", "", 200, "up /iclock/cdata?SN=A1&options=all&pushver=2.4"},
      {"PUT", "/iclock/devicecmd?SN=A1", "", 200, "up /iclock/devicecmd?SN=A1"},  // forwarded as a GET
      {"POST", "/iclock/cdata?SN=A1&table=OPERLOG", "OPLOG 1\n\n  \nOPLOG 2", 200, "OK: 2"},
      {"POST", "/iclock/devicecmd?SN=A1", "ID=1&Return=0", 200, "OK"},
      {"POST", "/iclock/cdata.aspx?SN=A1&table=ATTLOG", "7\t2024-05-01 08:00:00\n", 200, "OK: 1"},
      {"POST", "/iclock/cdata?SN=A1&table=attlog", "8\t2024-05-01 08:00:00\n", 200, "OK: 1"},
  };
  // As the cases show, only lower-case "/iclock/" paths are served. GETs, and the PUT, get the
  // upstream's answer. POSTs are answered locally: cdata with "OK: n", counting non-blank lines
  // ("OPLOG 1\n\n  \nOPLOG 2" gives 2), and devicecmd with a plain "OK".
  for (const auto& c : cases) {
    auto r = request(port, c.method, c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(r.body, c.answer) << c.method << " " << c.target;
    EXPECT_EQ(r.headers["content-type"], "text/plain") << c.target;
  }

  // Four POSTs must arrive: the one to "/api/" got a 404 and never left, and the other four were
  // queued. They are delivered in the background, hence the wait.
  ASSERT_TRUE(eventually([&] { return posted_bodies(up).size() == 4; }));
  std::vector<std::string> gets;
  for (auto& s : up.seen())
    if (s.method != "POST") gets.push_back(s.method + " " + s.target);
  // The PUT arrives upstream as a GET, and the GETs keep the order in which they were sent.
  EXPECT_EQ(gets,
            (std::vector<std::string>{"GET /iclock/getrequest?SN=A1", "GET /iclock/cdata?SN=A1&options=all&pushver=2.4",
                                      "GET /iclock/devicecmd?SN=A1"}));
  EXPECT_EQ(posted_bodies(up), (std::vector<std::string>{"OPLOG 1\n\n  \nOPLOG 2", "ID=1&Return=0",
                                                         "7\t2024-05-01 08:00:00\n", "8\t2024-05-01 08:00:00\n"}));
  // Only the exact ATTLOG table of "cdata" is attendance.
  auto scans = run.events("fingerprint-scans");
  // The one event carries the cdata.aspx body, its trailing line break dropped. So that path
  // counts as cdata, while the lower-case "attlog" upload is forwarded but not reported.
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].target, "main");
  EXPECT_EQ(dump_json(scans[0].payload), R"({"serial_number":"A1","lines":["7\t2024-05-01 08:00:00"]})");
  // Requests outside "/iclock/" record no terminal.
  auto terminals = run.status()["terminals"];
  // Z9 appeared only in refused requests, so A1 is the only record.
  ASSERT_EQ(terminals.size(), 1u);
  EXPECT_EQ(terminals[0]["serial_number"], "A1");
}

// Each form leaves "/iclock/" through dot segments, percent-encoded dots or slashes, or
// backslashes, or it needs normalising before it reads as inside. All must get 404, with nothing
// queued, reported or recorded.
TEST(Relay, OnlyIclockIsForwardedWhateverTheEncoding) {
  Upstream up;
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  const char* forms[] = {
      "/iclock/../api/v1/auth/login",
      "/iclock/%2e%2e/api/v1/auth/login",
      "/iclock/%2E%2E/api/v1/auth/login",
      "/iclock/.%2e/api/v1/members",
      "/iclock/%2e./api/v1/members",
      "/iclock/..%2fapi/v1/members",
      "/iclock/..%2Fapi%2Fv1%2Fmembers",
      "/iclock/%2e%2e%2fapi/v1/members",
      "/iclock/..%5capi/v1/members",
      "/iclock/..\\api\\v1\\members",
      "/iclock/.\\..\\api",
      "/iclock/./../api/v1/members",
      "/iclock/cdata/../../api/v1/members?SN=A1&table=ATTLOG",
      "/iclock/..",
      "/iclock/%2e%2e?SN=A1&options=all",
      "/iclock/./cdata?SN=A1",  // inside after normalising, still not forwarded as sent
      "/iclock%2f..%2fapi",
  };
  // Both methods are tried, and each time with a body. A GET that slipped through would be
  // forwarded at once, and a POST would be queued, which run.waiting() below would show.
  for (const char* target : forms) {
    for (const char* method : {"GET", "POST"}) {
      auto r = request(port, method, target, "1\t2024-05-01 08:00:00\n");
      EXPECT_EQ(r.status, 404) << method << " " << target;
      EXPECT_EQ(r.body, "Not found") << method << " " << target;
    }
  }
  // No scan events and no terminal records: even the "?SN=A1" forms were refused before any upload
  // handling.
  EXPECT_EQ(run.waiting(), 0u);
  EXPECT_TRUE(run.events("fingerprint-scans").empty());
  EXPECT_TRUE(run.status()["terminals"].empty());
  // The upstream is there: an ordinary target reaches it, byte for byte.
  const std::string plain = "/iclock/getrequest?SN=A1&INFO=Ver%208.0.4,1,192.168.1.5&x=a/../b";
  EXPECT_EQ(request(port, "GET", plain).body, "ok");
  auto seen = up.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, plain);
}

// The script answers with headers that must not come back to the terminal. The request carries
// hop-by-hop headers and an Authorization that must not go up.
TEST(Relay, ForwardingPassesNoHopByHopHeaderAndNoUpstreamHeaderBack) {
  Upstream up;
  up.script([](const Upstream::Seen&) {
    return Upstream::Answer{
        200, "C:1:INFO", {}, {"Host: gym.internal:8000", "X-Powered-By: PHP/8.2", "Set-Cookie: s=1"}};
  });
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  for (const std::string method : {"GET", "POST"}) {
    auto fd = connect_to(port);
    ASSERT_TRUE(fd.valid());
    // Written by hand so the exact headers are under control. Because Connection names X-Hop,
    // X-Hop becomes hop-by-hop for this request.
    std::string req = method +
                      " /iclock/getrequest?SN=A1 HTTP/1.1\r\nHost: relay\r\n"
                      "Connection: close, X-Hop, Keep-Alive\r\nX-Hop: secret\r\nKeep-Alive: timeout=5\r\n"
                      "Authorization: Bearer terminal\r\nContent-Length: 1\r\n\r\nz";
    ASSERT_TRUE(send_all(fd.handle(), req));
    std::string pending;
    auto r = read_reply(fd.handle(), pending);
    fd.reset();
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.headers.count("host"), 0u) << method;
    EXPECT_EQ(r.headers.count("x-powered-by"), 0u) << method;
    EXPECT_EQ(r.headers.count("set-cookie"), 0u) << method;
    // Whatever the upstream sent, the terminal gets the relay's own content type.
    EXPECT_EQ(r.headers["content-type"], "text/plain") << method;
  }
  // The POST goes through the queue, so the wait covers both requests reaching the upstream and
  // the queue emptying.
  ASSERT_TRUE(eventually([&] { return up.count() == 2 && run.waiting() == 0; }));
  for (const auto& s : up.seen()) {
    EXPECT_EQ(s.headers.count("x-hop"), 0u) << s.method;
    EXPECT_EQ(s.headers.count("keep-alive"), 0u) << s.method;
    EXPECT_EQ(s.headers.count("authorization"), 0u) << s.method;
    // The upstream sees a Host of its own, not the terminal's "relay".
    EXPECT_NE(s.headers.at("host"), "relay") << s.method;
  }
}

// The Date lines of one answer, read raw so that a doubled header shows.
std::vector<std::string> date_lines(std::uint16_t port, const std::string& method, const std::string& target,
                                    const std::string& body, int* status) {
  // A fresh connection with Connection: close, so the relay ends the stream after its answer and
  // the loop below reads the whole raw reply up to end of stream.
  auto fd = connect_to(port);
  if (!fd.valid()) return {};
  std::string req = method + " " + target +
                    " HTTP/1.1\r\nHost: relay\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body;
  if (!send_all(fd.handle(), req)) return {};
  std::string raw;
  char buf[4096];
  for (;;) {
    auto got = platform::net::recv(fd.handle(), buf, sizeof buf);
    if (got.failed() || got.bytes == 0) break;
    raw.append(buf, got.bytes);
  }
  *status = raw.size() >= 12 ? std::atoi(raw.substr(9, 3).c_str()) : 0;
  std::vector<std::string> out;
  // Only the head, up to the blank line, is searched, so a "Date:" inside the body is not counted.
  std::string head = raw.substr(0, raw.find("\r\n\r\n"));
  // Starts at the first CRLF, which skips the status line. Each pass takes the text between this
  // CRLF and the next as one header line.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    auto end = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    // Header names ignore case, so the first five characters are lowered before the compare. The
    // value starts after any spaces following the colon: "DATE:  x" gives "x".
    std::string name = line.substr(0, 5);
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "date:") out.push_back(line.substr(std::min(line.size(), line.find_first_not_of(' ', 5))));
  }
  return out;
}

// Terminals set their clocks from the Date header. The relay keeps the upstream's Date when there
// is one, adds its own from settings.clock otherwise, and never sends both.
TEST(Relay, EveryAnswerCarriesTheDateTerminalsSetTheirClocksFrom) {
  const std::string upstream_date = "Tue, 15 Nov 1994 08:12:31 GMT";
  const std::string pc_date = "Thu, 12 Mar 2026 10:00:07 GMT";
  Upstream up;
  // One upstream covers every case: it sends a Date only when the target contains "dated", and
  // answers 404 when it contains "missing".
  up.script([&](const Upstream::Seen& s) {
    bool dated = s.target.find("dated") != std::string::npos;
    int status = s.target.find("missing") != std::string::npos ? 404 : 200;
    return Upstream::Answer{
        status, "up", {}, dated ? std::vector<std::string>{"Date: " + upstream_date} : std::vector<std::string>{}};
  });
  TempDir dir;
  auto settings = fast_relay();
  // A fixed clock, so the relay's own Date line is exactly pc_date.
  settings.clock = [] { return std::chrono::system_clock::time_point{std::chrono::seconds(1773309607)}; };
  RelayRun run(dir.path, settings);
  auto port = run.start(up.base());

  struct Case {
    std::string method, target;
    int status;
    std::string date;
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      int status = 0;
      // Only POSTs get a body: one attendance line.
      auto dates = date_lines(port, c.method, c.target, c.method == "POST" ? "1\t2026-03-12 10:00:00\n" : "", &status);
      EXPECT_EQ(status, c.status) << c.method << " " << c.target;
      // Exactly one Date line is expected. A Date from both the upstream and the relay would show
      // as two lines and fail here.
      EXPECT_EQ(dates, std::vector<std::string>{c.date}) << c.method << " " << c.target;
    }
  };
  // The upstream's 404 keeps its Date. The queued POST, the bare "/iclock" 404 and the 400 for a
  // fragment all carry the relay's own Date.
  check({
      {"GET", "/iclock/getrequest?SN=A1&dated", 200, upstream_date},  // the upstream's kept
      {"GET", "/iclock/cdata?SN=A1&options=all&dated", 200, upstream_date},
      {"GET", "/iclock/cdata?SN=A1&options=all&missing&dated", 404, upstream_date},
      {"GET", "/iclock/getrequest?SN=A1", 200, pc_date},           // the upstream sent none
      {"POST", "/iclock/cdata?SN=A1&table=ATTLOG", 200, pc_date},  // queued
      {"GET", "/iclock", 404, pc_date},
      {"GET", "/iclock/getrequest?SN=A1#x", 400, pc_date},
  });

  ASSERT_TRUE(eventually([&] { return run.waiting() == 0; }));  // the upload delivered before the upstream goes
  up.close();                                                   // unreachable: every answer is the relay's own
  check({
      {"GET", "/iclock/getrequest?SN=A1&dated", 200, pc_date},
      {"GET", "/iclock/cdata?SN=B2&options=all&dated", 200, pc_date},
      {"POST", "/iclock/cdata?SN=A1&table=ATTLOG", 200, pc_date},
  });
  // The failed exchanges above are what turned server_reachable false.
  EXPECT_EQ(run.status()["server_reachable"], false);
}

// Targets with a control byte or a '#' are refused with 400 by the relay itself, and that refusal
// does not count as the server being down.
TEST(Relay, ATargetTheClientRefusesIsAnsweredLocallyAndLeavesTheServerReachable) {
  Upstream up;
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  for (const char* target : {"/iclock/getrequest?SN=A1&x=\x7f", "/iclock/cdata?SN=A1&table=ATTLOG&x=#y"}) {
    for (const char* method : {"GET", "POST"}) {
      auto r = request(port, method, target, "1\t2");
      EXPECT_EQ(r.status, 400) << method << " " << target;
    }
  }
  // Straight to the forwarding, as the flusher would call it.
  auto a = relay::relay_forward(run.shared(), "POST", "/iclock/cdata?SN=A1&x=a\x01b", std::nullopt, "1");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 400);
  // The 400 is the relay's own: nothing reached the upstream, nothing was queued, and
  // server_reachable stays true.
  EXPECT_EQ(up.count(), 0u);
  EXPECT_EQ(run.waiting(), 0u);
  EXPECT_EQ(run.status()["server_reachable"], true);
}

TEST(Relay, AnUploadThatCannotBeStoredIsAnswered503AndNotReported) {
  Upstream up;
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  // The queue folder replaced by a file: every write of an upload fails.
  std::filesystem::remove_all(run.shared().queue_dir());
  // A plain empty file now sits where the queue folder was.
  write_file(run.shared().queue_dir(), "");
  auto r = request(port, "POST", "/iclock/cdata?SN=A1&table=ATTLOG", "1\t2024-05-01 08:00:00\n");
  // 503 tells the terminal the upload was not kept. It is neither queued nor reported.
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(run.waiting(), 0u);
  EXPECT_TRUE(run.events("fingerprint-scans").empty());  // the terminal sends it again

  // The folder is put back and the very next post is accepted, reported once and queued, with no
  // restart of the relay.
  std::filesystem::remove(run.shared().queue_dir());
  std::filesystem::create_directory(run.shared().queue_dir());
  EXPECT_EQ(request(port, "POST", "/iclock/cdata?SN=A1&table=ATTLOG", "1\t2024-05-01 08:00:00\n").body, "OK: 1");
  EXPECT_EQ(run.events("fingerprint-scans").size(), 1u);
  EXPECT_EQ(run.queued().size(), 1u);
}

TEST(Relay, AnAttendanceUploadIsReportedAndQueuedByteForByte) {
  Upstream up;
  up.close();  // refused until the end of the test
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());

  // CRLF endings, an empty line and bytes that are not valid UTF-8: the queued copy must stay
  // byte-identical while the reported lines are cleaned.
  const std::string body = "1\t2024-05-01 08:00:00\t0\t1\r\n\r\n2\t\xC3(\t0\r\n";
  const std::string target = "/iclock/cdata?SN=A1&table=ATTLOG&Stamp=99";
  auto r = request(port, "POST", target, body, {"Content-Type: text/plain;charset=ISO-8859-1"});
  EXPECT_EQ(r.status, 200);
  // "OK: 2" counts the two non-empty records.
  EXPECT_EQ(r.body, "OK: 2");

  auto scans = run.events("fingerprint-scans");
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].payload["serial_number"], "A1");
  // The reported lines lose their CR and the blank line, and the invalid byte is replaced in the
  // JSON.
  EXPECT_EQ(scans[0].payload["lines"], (json{"1\t2024-05-01 08:00:00\t0\t1", "2\t\xEF\xBF\xBD(\t0"}));

  // Path, content type and body are queued exactly as received.
  auto queued = queue_on_disk(run);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].path, target);
  EXPECT_EQ(queued[0].content_type, "text/plain;charset=ISO-8859-1");
  EXPECT_EQ(queued[0].body, body);
  // Delivery attempts against the closed upstream fail, which flips server_reachable while the
  // upload stays waiting.
  EXPECT_TRUE(eventually([&] { return run.status()["server_reachable"] == false; }));
  EXPECT_EQ(run.waiting(), 1u);

  up.reopen();
  // After the reopen there is exactly one delivery with the original target, body and content
  // type, then the queue file is gone.
  ASSERT_TRUE(eventually([&] { return up.count() == 1 && run.waiting() == 0; }));
  auto seen = up.seen()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, target);
  EXPECT_EQ(seen.body, body);
  EXPECT_EQ(seen.headers["content-type"], "text/plain;charset=ISO-8859-1");
  EXPECT_EQ(seen.headers.count("expect"), 0u);
  EXPECT_EQ(run.files_queued(), 0u);
  EXPECT_EQ(run.status()["server_reachable"], true);
}

TEST(Relay, AnUploadWithoutContentTypeIsSentWithoutOne) {
  Upstream up;
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  // No Content-Type from the terminal: none is invented on the way up.
  auto fd = connect_to(port);
  // A raw request, so no helper can add a Content-Type.
  ASSERT_TRUE(send_all(fd.handle(),
                       "POST /iclock/cdata?SN=A1&table=ATTLOG HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\n1\t2"));
  std::string pending;
  EXPECT_EQ(read_reply(fd.handle(), pending).body, "OK: 1");
  fd.reset();
  ASSERT_TRUE(eventually([&] { return up.count() == 1; }));
  EXPECT_EQ(up.seen()[0].headers.count("content-type"), 0u);
  // The upload leaves the queue once the upstream's answer is back.
  EXPECT_TRUE(eventually([&] { return queue_on_disk(run).empty(); }));
}

// Handshakes (options=all on cdata or cdata.aspx) get relay::default_handshake for the SN value,
// or for "" when there is none.
TEST(Relay, HandshakesWithoutAnUpstreamGetTheDefaultOptions) {
  Upstream up;
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());

  EXPECT_EQ(request(port, "GET", "/iclock/cdata?SN=A7&options=all").body, relay::default_handshake("A7"));
  EXPECT_EQ(request(port, "GET", "/iclock/cdata.aspx?SN=A7&options=all").body, relay::default_handshake("A7"));
  EXPECT_EQ(request(port, "GET", "/iclock/cdata?options=all").body, relay::default_handshake(""));
  // Not handshakes: "options" must be exactly "all", and other names answer OK.
  EXPECT_EQ(request(port, "GET", "/iclock/cdata?SN=A7&options=ALL").body, "OK");
  EXPECT_EQ(request(port, "GET", "/iclock/getrequest?SN=A7").body, "OK");
  // "sn" in lower case is no serial number.
  EXPECT_EQ(request(port, "GET", "/iclock/cdata?sn=B8&options=all").body, relay::default_handshake(""));

  // Only A7 is recorded: the lower-case sn and the missing SN leave no record.
  auto terminals = run.status()["terminals"];
  ASSERT_EQ(terminals.size(), 1u);
  EXPECT_EQ(terminals[0]["serial_number"], "A7");
}

// Handshake answers the upstream gave with 200 are stored in saved.json and served after a
// restart. B2's 404 is passed on but not stored.
TEST(Relay, AnsweredHandshakesAreKeptAcrossARestart) {
  Upstream up;
  up.script([](const Upstream::Seen& s) {
    if (s.target.find("SN=A1") != std::string::npos) return Upstream::Answer{200, "GET OPTION FROM: A1\nDelay=9"};
    return Upstream::Answer{404, "no such terminal"};
  });
  TempDir dir;
  {
    RelayRun run(dir.path);
    auto port = run.start(up.base());
    EXPECT_EQ(request(port, "GET", "/iclock/cdata?SN=A1&options=all").body, "GET OPTION FROM: A1\nDelay=9");
    auto b = request(port, "GET", "/iclock/cdata?SN=B2&options=all");
    EXPECT_EQ(b.status, 404);
    EXPECT_EQ(b.body, "no such terminal");
    // Only A1's answer is in the stored map. The 404 body for B2 is absent.
    auto saved = relay::parse_saved(read_file(run.folder() / "saved.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->handshakes, (std::map<std::string, std::string>{{"A1", "GET OPTION FROM: A1\nDelay=9"}}));
  }
  // The upstream stays closed after the restart, so A1's answer must come from the stored file and
  // B2 falls back to the default.
  up.close();
  RelayRun again(dir.path);
  auto port = again.start(up.base());
  EXPECT_EQ(request(port, "GET", "/iclock/cdata?SN=A1&options=all").body, "GET OPTION FROM: A1\nDelay=9");
  EXPECT_EQ(request(port, "GET", "/iclock/cdata?SN=B2&options=all").body, relay::default_handshake("B2"));
}

TEST(Relay, DeliveryDropsRefusedUploadsAndRetriesFailedOnesInOrder) {
  Upstream up;
  std::atomic<int> u1_tries{0};
  // u1 gets a 503 on its first try only, u2 is always refused with 422, and everything else is
  // accepted.
  up.script([&](const Upstream::Seen& s) {
    if (s.body == "u1" && u1_tries++ == 0) return Upstream::Answer{503, "busy"};
    if (s.body == "u2") return Upstream::Answer{422, "bad record"};
    return Upstream::Answer{200, "OK"};
  });
  // Closed while posting, so all three uploads sit in the queue first, in the order sent.
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  for (const char* body : {"u1", "u2", "u3"})
    EXPECT_EQ(request(port, "POST", "/iclock/cdata?SN=A1", body).body, "OK: 1");
  auto queued = queue_on_disk(run);
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0].body, "u1");
  EXPECT_EQ(queued[2].body, "u3");
  EXPECT_EQ(run.waiting(), 3u);

  up.reopen();
  ASSERT_TRUE(eventually([&] { return run.waiting() == 0; }));
  // The 503 holds the queue: u1 is sent again before u2 goes. The 422 drops u2 without a retry and
  // u3 follows. Zero files left means the dropped upload was removed too.
  EXPECT_EQ(posted_bodies(up), (std::vector<std::string>{"u1", "u1", "u2", "u3"}));
  EXPECT_EQ(run.files_queued(), 0u);
}

TEST(Relay, AfterAFailureGetsAreAnsweredLocallyForTheOutageWindow) {
  Upstream up;
  up.close();
  TempDir dir;
  auto settings = fast_relay();
  settings.outage_window = milliseconds(2000);
  RelayRun run(dir.path, settings);
  auto port = run.start(up.base());
  // Reachable before any exchange has been tried.
  EXPECT_EQ(run.status()["server_reachable"], true);

  EXPECT_EQ(request(port, "GET", "/iclock/getrequest?SN=A1").body, "OK");  // the exchange failed
  EXPECT_EQ(run.status()["server_reachable"], false);
  up.reopen();
  up.script([](const Upstream::Seen&) { return Upstream::Answer{200, "C:1:REBOOT"}; });
  EXPECT_EQ(request(port, "GET", "/iclock/getrequest?SN=A1").body, "OK");  // no exchange inside the window
  EXPECT_EQ(up.count(), 0u);
  EXPECT_EQ(run.status()["server_reachable"], false);

  // Past the 2000 ms window, the next GET tries the upstream again, gets its command and marks the
  // server reachable.
  std::this_thread::sleep_for(milliseconds(2100));
  EXPECT_EQ(request(port, "GET", "/iclock/getrequest?SN=A1").body, "C:1:REBOOT");
  EXPECT_EQ(up.count(), 1u);
  EXPECT_EQ(run.status()["server_reachable"], true);
}

TEST(Relay, AFiveHundredIsAnOutageAndAHangingUpstreamIsCut) {
  Upstream up;
  // E5 gets a 500, and every other target gets an answer delayed 12 s, longer than the 10 s
  // exchange bound.
  up.script([](const Upstream::Seen& s) {
    if (s.target.find("SN=E5") != std::string::npos) return Upstream::Answer{500, "boom"};
    return Upstream::Answer{200, "late", milliseconds(12000)};
  });
  TempDir dir;
  RelaySettings settings;  // the real bounds: 4 s connect, 10 s exchange
  // A zero window, so every request tries the upstream and neither check is answered from an
  // earlier outage.
  settings.outage_window = milliseconds(0);
  RelayRun run(dir.path, settings);
  auto port = run.start(up.base());

  EXPECT_EQ(request(port, "GET", "/iclock/getrequest?SN=E5").body, "OK");
  EXPECT_EQ(run.status()["server_reachable"], false);
  // Hangs past the exchange bound: the terminal still gets the local answer.
  EXPECT_EQ(request(port, "GET", "/iclock/cdata?SN=H1&options=all").body, relay::default_handshake("H1"));
  EXPECT_EQ(run.status()["server_reachable"], false);
}

TEST(Relay, StartKeepsTheListenerOnTheSamePortAndStoresEachNewUpstream) {
  TempDir dir;
  RelayRun run(dir.path);
  auto first = run.call("relay_start", {{"port", 0}, {"upstream", "http://gym.local:8000///"}});
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value["running"], true);
  EXPECT_EQ(first.value["port"], 0);  // as asked for, not the system's choice
  auto bound = *relay::bound_port(run.state());
  EXPECT_EQ(relay::parse_saved(read_file(run.folder() / "saved.json"))->upstream, "http://gym.local:8000");

  // The same port again: only the stored upstream changes, and the listener stays as it was.
  ASSERT_TRUE(run.call("relay_start", {{"port", 0}, {"upstream", "http://other:9/"}}).ok);
  EXPECT_EQ(*relay::bound_port(run.state()), bound);  // not restarted
  EXPECT_EQ(relay::parse_saved(read_file(run.folder() / "saved.json"))->upstream, "http://other:9");

  auto other = closed_port();
  // A different port moves the listener there and closes the old one.
  auto moved = run.call("relay_start", {{"port", other}, {"upstream", "http://other:9"}});
  ASSERT_TRUE(moved.ok) << moved.value;
  EXPECT_EQ(moved.value["port"], other);
  // Status 0 means the connection itself failed.
  EXPECT_EQ(request(bound, "GET", "/iclock/x").status, 0);  // the old port is closed
  EXPECT_EQ(request(other, "GET", "/iclock/cdata?options=all").status, 200);

  // relay_stop reports running false and a null port, and the port stops accepting.
  auto stopped = run.call("relay_stop");
  EXPECT_EQ(stopped.value["running"], false);
  EXPECT_EQ(stopped.value["port"], nullptr);
  EXPECT_EQ(request(other, "GET", "/iclock/x").status, 0);

  // 70000 is above the largest u16, 65535, so argument parsing rejects it with the message shown.
  auto bad = run.call("relay_start", {{"port", 70000}, {"upstream", "http://x"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `port` for command `relay_start`: invalid value: integer `70000`, expected u16");
}

TEST(Relay, ATakenPortFailsTheStartAndLeavesTheListenerStopped) {
  TempDir dir;
  RelayRun run(dir.path);
  namespace net = tarvo::platform::net;
  // Listening without reuse_address keeps the port taken while holder lives.
  auto holder = net::listen(net::any_ipv4(0), {.backlog = 1, .reuse_address = false});
  ASSERT_TRUE(holder.ok()) << holder.error();
  auto taken = net::local_address(holder->handle())->port();

  auto r = run.call("relay_start", {{"port", taken}, {"upstream", "http://gym.local/"}});
  EXPECT_FALSE(r.ok);
  // The failure names the port and the system's error text, and the listener ends up stopped.
  EXPECT_EQ(r.value, "port " + std::to_string(taken) + ": Address already in use");
  EXPECT_EQ(run.status()["running"], false);
  // The upstream was stored all the same.
  EXPECT_EQ(relay::parse_saved(read_file(run.folder() / "saved.json"))->upstream, "http://gym.local");
}

// relay_stop ends only the listener: the upload queued before it is still delivered once the
// upstream reopens.
TEST(Relay, StoppingTheListenerLeavesTheQueueDelivering) {
  Upstream up;
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  EXPECT_EQ(request(port, "POST", "/iclock/cdata?SN=A1&table=ATTLOG", "1\t2\n").body, "OK: 1");
  run.call("relay_stop");
  up.reopen();
  ASSERT_TRUE(eventually([&] { return run.waiting() == 0; }));
  EXPECT_EQ(posted_bodies(up), (std::vector<std::string>{"1\t2\n"}));
}

TEST(Relay, TerminalsAreRecordedBySerialNumberInByteOrder) {
  Upstream up;
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  request(port, "GET", "/iclock/cdata?SN=b2&options=all");
  request(port, "GET", "/iclock/getrequest?SN=B2");
  request(port, "GET", "/iclock/getrequest?SN=B");
  request(port, "POST", "/iclock/cdata?SN=&table=ATTLOG", "1\t2");
  request(port, "GET", "/iclock/getrequest");

  // The status keys are expected in exactly this order.
  auto status = run.status();
  std::vector<std::string> keys;
  for (auto it = status.begin(); it != status.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"running", "port", "addresses", "terminals", "waiting", "server_reachable"}));
  std::vector<std::string> serials;
  for (auto& t : status["terminals"]) {
    serials.push_back(t["serial_number"]);
    EXPECT_EQ(t["ip"], "127.0.0.1");
    // last_seen is above 1.6 trillion, a count of milliseconds rather than seconds.
    EXPECT_GT(t["last_seen"].get<std::uint64_t>(), 1'600'000'000'000u);
  }
  // Byte order puts upper case first, so "B" < "B2" < "b2", and b2 and B2 are separate records.
  // Neither the empty SN nor the missing one is recorded.
  EXPECT_EQ(serials, (std::vector<std::string>{"B", "B2", "b2"}));
  std::vector<std::string> record_keys;
  for (auto it = status["terminals"][0].begin(); it != status["terminals"][0].end(); ++it)
    record_keys.push_back(it.key());
  EXPECT_EQ(record_keys, (std::vector<std::string>{"serial_number", "ip", "last_seen"}));
  // The empty serial number was handled (queued) but not recorded.
  EXPECT_EQ(status["waiting"], 1);
  // The upload with an empty SN is still queued and reported, with "" as its serial number.
  EXPECT_EQ(run.events("fingerprint-scans")[0].payload["serial_number"], "");
}

TEST(Relay, BodiesOverEightMebibytesAreRefusedNotCut) {
  Upstream up;
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  std::string body(8 * 1024 * 1024, 'x');
  body[0] = '1';
  // Exactly 8 MiB is accepted, queued and answered "OK".
  EXPECT_EQ(request(port, "POST", "/iclock/fdata?SN=A1", body).body, "OK");
  // One byte more: refused whole (413, or the connection closed while the
  // terminal still sends), so the terminal keeps it.
  auto refused = request(port, "POST", "/iclock/fdata?SN=A1", body + "y");
  // Status 0 covers the relay closing the connection before the whole body was read.
  EXPECT_TRUE(refused.status == 413 || refused.status == 0) << refused.status;
  auto queued = run.queued();
  ASSERT_EQ(queued.size(), 1u);
  // Only the first body is queued. The refused one left nothing behind, not even a shortened copy.
  EXPECT_EQ(queued[0].body, body);
}

TEST(Relay, ManyTerminalsAtOnceLoseNothingAndKeepTheirOrder) {
  Upstream up;
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  // 10 terminals post 15 records each at the same time while the upstream is closed, so all 150
  // must sit in the queue.
  constexpr int kTerminals = 10, kPosts = 15;
  std::vector<std::thread> terminals;
  std::atomic<int> answered{0};
  for (int t = 0; t < kTerminals; ++t)
    terminals.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        std::string sn = "T" + std::to_string(t);
        auto r = request(port, "POST", "/iclock/cdata?SN=" + sn + "&table=ATTLOG", sn + "\t" + std::to_string(i));
        if (r.body == "OK: 1") ++answered;
      }
    });
  for (auto& t : terminals) t.join();
  EXPECT_EQ(answered, kTerminals * kPosts);
  auto queued = queue_on_disk(run);
  ASSERT_EQ(queued.size(), std::size_t(kTerminals * kPosts));
  std::map<std::string, int> next;  // per terminal, records are queued in the order sent
  for (auto& u : queued) {
    auto tab = u.body.find('\t');
    // next[sn] starts at 0 and rises by one per record, so each terminal's records must come in
    // order 0, 1, 2, … even when interleaved with other terminals'.
    EXPECT_EQ(std::stoi(u.body.substr(tab + 1)), next[u.body.substr(0, tab)]++) << u.body;
  }

  up.reopen();
  ASSERT_TRUE(eventually([&] { return run.waiting() == 0; }));
  std::vector<std::string> expected;
  for (auto& u : queued) expected.push_back(u.body);
  // Delivery follows queue order, and each upload is delivered once.
  EXPECT_EQ(posted_bodies(up), expected);  // each once, in queue order
}

TEST(Relay, AFloodOfConnectionsIsRefusedAndTheListenerLivesOn) {
  TempDir dir;
  auto settings = fast_relay();
  settings.limits.max_connections = 3;
  RelayRun run(dir.path, settings);
  auto port = run.start("http://127.0.0.1:1");
  std::vector<Socket> idle;
  // Three idle connections fill the limit of 3.
  for (int i = 0; i < 3; ++i) idle.push_back(connect_to(port));
  // Waits until the server has counted all three before testing the refusal.
  ASSERT_TRUE(eventually([&] { return run.shared().listener->server->connections() == 3; }));
  auto refused = request(port, "GET", "/iclock/cdata?options=all");
  // The fourth connection is refused with 503 rather than left waiting.
  EXPECT_EQ(refused.status, 503);
  idle.clear();
  // Dropping the idle sockets frees their slots, and the listener serves normally again.
  ASSERT_TRUE(eventually([&] { return run.shared().listener->server->connections() == 0; }));
  EXPECT_EQ(request(port, "GET", "/iclock/cdata?SN=A&options=all").body, relay::default_handshake("A"));
}

}  // namespace
}  // namespace tarvo
