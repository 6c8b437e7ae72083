// What survives the program: the upload queue and the saved upstream, across
// a kill and across bad files, and when the flusher starts at start-up.
#include <gtest/gtest.h>

#include "relay/fixture.h"
#include "relay/relay_kill.h"
#include "relay/store.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
namespace fs = std::filesystem;

template <class List>
std::vector<std::string> bodies(const List& q) {
  std::vector<std::string> out;
  for (auto& u : q) out.push_back(u.body);
  return out;
}

// With the upstream refusing connections from the start, every POST can only be queued, so all six
// uploads are still waiting when the program is killed.
TEST(Restart, UploadsQueuedWhenTheProgramIsKilledAreDeliveredOnceInOrder) {
  Upstream up;
  up.close();
  TempDir dir;
  std::vector<std::string> sent;
  {
    Probe program(dir.path, up.base());
    ASSERT_TRUE(program.started()) << program.first_line();
    for (int i = 0; i < 6; ++i) {
      sent.push_back(std::to_string(i) + "\t2024-05-01 08:0" + std::to_string(i) + ":00\t\xFE");
      // Each POST must be answered "OK: 1" before the next is sent, so the kill comes only after
      // the relay has answered all six.
      ASSERT_EQ(request(program.port(), "POST", "/iclock/cdata?SN=K1&table=ATTLOG", sent.back()).body, "OK: 1");
    }
    program.kill();
  }
  // The queue folder is read directly, without the program running, to check what the kill left on
  // disk: all six bodies, in the order they were sent.
  relay::UploadStore store(dir.path / "fingerprint" / "queue");
  std::vector<Upload> queued;
  for (auto sequence : store.open()) queued.push_back(*store.get(sequence));
  EXPECT_EQ(bodies(queued), sent);

  up.reopen();
  Probe again(dir.path, "-");  // no relay_start: the restored flusher delivers on its own
  // Waits until no upload files remain in the folder, then checks that the upstream saw each body
  // exactly once and in the order sent.
  ASSERT_TRUE(eventually([&] { return queued_files(dir.path) == 0; }));
  std::vector<std::string> delivered;
  for (auto& s : up.seen()) delivered.push_back(s.body);
  EXPECT_EQ(delivered, sent);
}

TEST(Restart, TheFlusherStartsAtStartUpOnlyWithUploadsAndAnUpstream) {
  Upstream up;
  const std::string queue = R"([{"path":"/iclock/cdata?SN=A1&table=ATTLOG","content_type":null,"body":[49]}])";
  const std::string saved = R"({"upstream":")" + up.base() + R"(","handshakes":{}})";
  struct Case {
    bool with_queue, with_saved;
    bool flusher;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path / "fingerprint");
    if (c.with_queue) write_file(dir.path / "fingerprint" / "queue.json", c.with_queue ? queue : "");
    if (c.with_saved) write_file(dir.path / "fingerprint" / "saved.json", saved);
    RelayRun run(dir.path);
    // The two streamed flags name the failing case.
    EXPECT_EQ(run.shared().flusher_started.load(), c.flusher) << c.with_queue << c.with_saved;
    if (c.flusher) {
      // In the flusher case, delivery means the upstream counted exactly one request and the relay
      // has nothing left waiting.
      EXPECT_TRUE(eventually([&] { return up.count() == 1 && run.waiting() == 0; }));
    }
  }
}

TEST(Restart, ACorruptedQueueIsKeptAsideNotOverwritten) {
  Upstream up;
  up.close();
  TempDir dir;
  fs::path folder = dir.path / "fingerprint";
  fs::create_directories(folder);
  // The text stops inside the second element's body array, so the whole file is unreadable and
  // none of its uploads is restored, not even the complete first one.
  const std::string corrupt = R"([{"path":"/iclock/cdata?SN=A1","body":[49,50]},{"path":"/iclock/cdata","body":[)";
  write_file(folder / "queue.json", corrupt);

  RelayRun run(dir.path);
  EXPECT_EQ(run.waiting(), 0u);
  auto port = run.start(up.base());
  EXPECT_EQ(request(port, "POST", "/iclock/cdata?SN=A1&table=ATTLOG", "new").body, "OK: 1");

  std::vector<fs::path> aside;
  // Exactly one copy whose name begins "queue.json.bad-" must exist, and it must hold the corrupt
  // text byte for byte.
  for (auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("queue.json.bad-")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), corrupt);
  // queue.json itself is gone, and only the new upload is queued, so the write after start-up
  // neither merged with nor replaced the copy kept aside.
  EXPECT_FALSE(fs::exists(folder / "queue.json"));
  EXPECT_EQ(bodies(run.queued()), std::vector<std::string>{"new"});
}

TEST(Restart, AStoredContentTypeIsSentOnlyWhenItIsAHeaderValue) {
  Upstream up;
  TempDir dir;
  fs::path folder = dir.path / "fingerprint";
  fs::create_directories(folder);
  // The first content type carries a CR LF and a second header line. The relay must send that
  // upload with no Content-Type and no injected header, while the second upload's plain value is
  // passed through.
  write_file(folder / "queue.json",
             R"([{"path":"/iclock/cdata?SN=A1","content_type":"text/plain\r\nX-Injected: 1","body":[49]},)"
             R"({"path":"/iclock/cdata?SN=A1","content_type":"text/csv","body":[50]}])");
  write_file(folder / "saved.json", R"({"upstream":")" + up.base() + R"(","handshakes":{}})");
  RelayRun run(dir.path);
  // Both uploads arrive without any start call, because a saved upstream and a queue together
  // start the flusher at start-up.
  ASSERT_TRUE(eventually([&] { return up.count() == 2; }));
  auto seen = up.seen();
  EXPECT_EQ(seen[0].body, "1");
  EXPECT_EQ(seen[0].headers.count("content-type"), 0u);
  EXPECT_EQ(seen[0].headers.count("x-injected"), 0u);
  EXPECT_EQ(seen[1].headers["content-type"], "text/csv");
}

}  // namespace
}  // namespace tarvo
