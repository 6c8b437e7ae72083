// The relay's files: saved.json and the former queue.json (their exact text
// and strict reading), the queue folder's upload files, the flushed write and
// the restore's tolerance of bad files; and the platform's anonymous file
// they rest on (its durable write and safe opening: store_posix_test.cpp).
#include <gtest/gtest.h>

#include "platform/files.h"
#include "relay/store.h"
#include "relay/support.h"

namespace tarvo::relay {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::read_file;
using tarvo::testing::TempDir;
using tarvo::testing::write_file;

// Lists the files in dir whose names start with name followed by ".bad-", which are the copies
// kept aside when a file could not be read.
std::vector<fs::path> aside_copies(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(name + ".bad-")) out.push_back(e.path());
  return out;
}

TEST(StoreText, IsCompactJsonInTheDeclaredOrder) {
  Saved saved;
  saved.upstream = "http://gym.local:8000";
  saved.handshakes = {{"B2", "x\ny"}, {"A1", "GET OPTION FROM: A1"}};
  // The handshakes are given as B2 then A1 but come out sorted by key, with the newline in a value
  // written as the escape \n. upstream always comes before handshakes.
  EXPECT_EQ(saved_json(saved),
            R"({"upstream":"http://gym.local:8000","handshakes":{"A1":"GET OPTION FROM: A1","B2":"x\ny"}})");
  // An empty Saved writes upstream as null and handshakes as an empty object.
  EXPECT_EQ(saved_json(Saved{}), R"({"upstream":null,"handshakes":{}})");

  std::deque<Upload> queue{{"/iclock/cdata?SN=A1&table=ATTLOG", "text/plain", std::string("1\t\xFF\0z", 5)},
                           {"/iclock/devicecmd?SN=A1", std::nullopt, ""}};
  // Each body is written as an array of byte values from 0 to 255, so NULs and bytes that are not
  // UTF-8 survive. A missing content type is written as null, and an empty body as an empty array.
  EXPECT_EQ(queue_json(queue),
            R"([{"path":"/iclock/cdata?SN=A1&table=ATTLOG","content_type":"text/plain","body":[49,9,255,0,122]},)"
            R"({"path":"/iclock/devicecmd?SN=A1","content_type":null,"body":[]}])");
  EXPECT_EQ(queue_json({}), "[]");
}

TEST(StoreText, ReadsBackWhatItWrites) {
  std::deque<Upload> queue{{"/iclock/cdata", "a/b", std::string("\x00\x80\xFF", 3)}, {"/iclock/x", std::nullopt, "q"}};
  // A round trip through the writer and the strict reader keeps binary bodies and the difference
  // between a content type and no content type.
  auto back = parse_queue(queue_json(queue));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].body, std::string("\x00\x80\xFF", 3));
  EXPECT_EQ((*back)[0].content_type, "a/b");
  EXPECT_EQ((*back)[1].content_type, std::nullopt);

  Saved saved{"http://x", {{"A", "T"}}};
  auto s = parse_saved(saved_json(saved));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->upstream, "http://x");
  EXPECT_EQ(s->handshakes, saved.handshakes);
}

TEST(StoreText, QueueReadingIsStrict) {
  struct Case {
    const char* text;
    bool readable;
  } cases[] = {
      {R"([{"body":[1],"path":"/iclock/a"}])", true},                           // any member order
      {R"([{"path":"/iclock/a","body":[],"extra":{"x":[1,{"y":2}]}}])", true},  // unknown members ignored
      {" [ ] \n", true},
      {R"([{"path":"/iclock/a","body":[256]}])", false},
      {R"([{"path":"/iclock/a","body":[-1]}])", false},
      {R"([{"path":"/iclock/a","body":[1.0]}])", false},
      {R"([{"path":"/iclock/a","body":"AQ=="}])", false},
      {R"([{"path":"/iclock/a"}])", false},                               // body required
      {R"([{"body":[]}])", false},                                        // path required
      {R"([{"path":"/iclock/a","path":"/iclock/b","body":[]}])", false},  // given twice
      {R"([{"path":"/iclock/a","body":[],"content_type":7}])", false},
      {R"([{"path":"/iclock/a","body":[]}] x)", false},  // trailing bytes
      {R"({"path":"/iclock/a","body":[]})", false},
      {R"([{"path":"/iclock/a","body":[]},{"path":"/iclock/b","body":[300]}])", false},  // one bad element spoils all
      {"", false},
  };
  // Each text must parse or fail as a whole. Numbers must be integers from 0 to 255, body must be
  // an array, path and body are required, a member may appear once, content_type must be a string
  // or null, the top level must be an array, and nothing may follow it.
  for (const auto& c : cases) EXPECT_EQ(parse_queue(c.text).has_value(), c.readable) << c.text;
}

TEST(StoreText, SavedReadingIsStrict) {
  struct Case {
    const char* text;
    bool readable;
  } cases[] = {
      {R"({"handshakes":{}})", true},  // upstream may be absent
      {R"({"handshakes":{"A":"t"},"upstream":null,"other":1})", true},
      {R"({"upstream":"http://x"})", false},  // handshakes required
      {R"({"upstream":"http://x","upstream":"http://y","handshakes":{}})", false},
      {R"({"upstream":5,"handshakes":{}})", false},
      {R"({"handshakes":{"A":1}})", false},
      {R"({"handshakes":{}}{})", false},
  };
  // The saved text must be one object whose handshakes member is an object of string values.
  // upstream may be missing or null but not a number, and a duplicate member or a second value
  // after the object makes the text unreadable.
  for (const auto& c : cases) EXPECT_EQ(parse_saved(c.text).has_value(), c.readable) << c.text;
}

TEST(StoreFiles, AFailedWriteKeepsThePreviousFile) {
  TempDir dir;
  fs::path file = dir.path / "queue.json";
  // write_file_atomically goes through a "queue.part" file beside the target, and none is left
  // after a success.
  ASSERT_TRUE(write_file_atomically(file, "[1]"));
  EXPECT_EQ(read_file(file), "[1]");
  EXPECT_FALSE(fs::exists(dir.path / "queue.part"));
  // A directory occupying the part file's name stops the write before the target is touched, so
  // "[1]" stays.
  fs::create_directory(dir.path / "queue.part");  // the temporary file can't be made
  EXPECT_FALSE(write_file_atomically(file, "[2]"));
  EXPECT_EQ(read_file(file), "[1]");
}

TEST(AnonymousFile, HasNoNameAndHoldsWhatIsWritten) {
  TempDir dir;
  // anonymous_file makes a file in dir.path that is reached only through its handle. The folder
  // being empty at the end shows the file keeps no name there.
  auto f = platform::files::anonymous_file(dir.path);
  ASSERT_TRUE(f) << f.error();
  ASSERT_TRUE(f->write_all("spooled", 7));
  char back[7];
  auto n = f->read_at(0, back, sizeof back);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(back, *n), "spooled");
#ifdef _WIN32
  // Removing the name of an open file at once needs SetFileInformationByHandle
  // with FileDispositionInfoEx (POSIX semantics), which wine lacks; without it
  // the file is gone only when closed.
  if (!fs::is_empty(dir.path)) {
    // When the name is still present, closing the handle must remove it, and the final check is
    // then skipped.
    f->close();
    EXPECT_TRUE(fs::is_empty(dir.path)) << "gone once closed";
    GTEST_SKIP() << "the open file keeps its name until it is closed (no FileDispositionInfoEx)";
  }
#endif
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(StoreFiles, AnUnreadableFileIsKeptAsideNotLost) {
  TempDir dir;
  const std::string queue_text = R"([{"path":"/iclock/cdata?SN=A","body":[49,300]}])";
  const std::string saved_text = R"({"upstream":"http://x"})";
  write_file(dir.path / "queue.json", queue_text);
  write_file(dir.path / "saved.json", saved_text);

  // Both files are unreadable: the queue holds a byte above 255, and the saved text lacks
  // handshakes. Restoring gives an empty queue and a Saved with no upstream, and each original is
  // copied aside with its text unchanged.
  EXPECT_TRUE(restore_queue(dir.path, UploadStore(dir.path / "queue")).empty());
  Saved saved = restore_saved(dir.path / "saved.json");
  EXPECT_FALSE(saved.upstream);

  auto queue_copies = aside_copies(dir.path, "queue.json");
  auto saved_copies = aside_copies(dir.path, "saved.json");
  ASSERT_EQ(queue_copies.size(), 1u);
  ASSERT_EQ(saved_copies.size(), 1u);
  EXPECT_EQ(read_file(queue_copies[0]), queue_text);
  EXPECT_EQ(read_file(saved_copies[0]), saved_text);
}

// Fetches each sequence in the given order. A missing one fails the test but is left out, so the
// rest can still be compared.
std::vector<Upload> stored(const UploadStore& store, const std::deque<std::uint64_t>& sequences) {
  std::vector<Upload> out;
  for (auto sequence : sequences) {
    auto u = store.get(sequence);
    EXPECT_TRUE(u) << sequence;
    if (u) out.push_back(std::move(*u));
  }
  return out;
}

TEST(StoreFiles, AFormerQueueFileMovesIntoTheFolderOnceSkippingForeignPaths) {
  TempDir dir;
  UploadStore store(dir.path / "queue");
  write_file(dir.path / "queue.json",
             R"([{"path":"/iclock/cdata?SN=A","body":[49]},{"path":"@evil.example/x","body":[50]},)"
             R"({"path":"/iclock/../api/v1/members","body":[50]},)"
             R"({"path":"/iclock/cdata?SN=B","content_type":"text/plain","body":[51,0,255]}])");
  // Leftover part files from an unfinished write sit beside the former queue file. The restore
  // must remove queue.part along with moving queue.json.
  write_file(dir.path / "queue.part", "[{\"pa");
  write_file(dir.path / "saved.part", "garbage");
  // restore_queue moves the readable uploads of queue.json into the store and returns their
  // sequences. The two foreign paths, one beginning "@" and one climbing with "..", are dropped,
  // leaving the first and fourth uploads.
  auto queue = restore_queue(dir.path, store);
  auto uploads = stored(store, queue);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].path, "/iclock/cdata?SN=A");
  EXPECT_EQ(uploads[0].content_type, std::nullopt);
  EXPECT_EQ(uploads[1].body, std::string("3\0\xFF", 3));
  EXPECT_EQ(uploads[1].content_type, "text/plain");
  // A readable former queue file is deleted after the move, not kept aside.
  EXPECT_FALSE(fs::exists(dir.path / "queue.json"));
  EXPECT_FALSE(fs::exists(dir.path / "queue.part"));
  EXPECT_TRUE(aside_copies(dir.path, "queue.json").empty());
  // A second start finds them in the folder only: nothing doubled.
  EXPECT_EQ(restore_queue(dir.path, store), queue);

  // Missing, empty and blank files restore nothing and are not kept aside.
  write_file(dir.path / "saved.json", " \n");
  // A blank saved.json reads as an empty Saved, and a missing file does too.
  EXPECT_FALSE(restore_saved(dir.path / "saved.json").upstream);
  EXPECT_TRUE(restore_saved(dir.path / "nothing.json").handshakes.empty());
  EXPECT_TRUE(aside_copies(dir.path, "saved.json").empty());
}

TEST(StoreEntries, AnUploadFileReadsBackExactly) {
  const Upload cases[] = {
      {"/iclock/cdata?SN=A1&table=ATTLOG", "text/plain;charset=UTF-8", std::string("1\t\xFF\0z\r\n", 7)},
      {"/iclock/devicecmd?SN=A1", std::nullopt, ""},
      {"/iclock/fdata", "", std::string(300000, '\x80')},
  };
  for (const auto& u : cases) {
    // entry_bytes and parse_entry must round-trip every field exactly: an empty content type
    // distinct from an absent one, CR LF and NUL bytes in the body, an empty body, and a
    // 300000-byte body.
    auto back = parse_entry(entry_bytes(u));
    ASSERT_TRUE(back) << u.path;
    EXPECT_EQ(back->path, u.path);
    EXPECT_EQ(back->content_type, u.content_type);
    EXPECT_EQ(back->body, u.body);
  }
}

// One damaged byte anywhere in one upload's file costs that upload only.
TEST(StoreEntries, OneFlippedOrMissingByteLosesAtMostOneUpload) {
  const Upload third{"/iclock/cdata?SN=C3&table=ATTLOG", "text/plain", "3\t2024-05-01 08:00:00"};
  // The third upload's file length, used to place damage at and near its last byte.
  const std::size_t size = entry_bytes(third).size();
  struct Damage {
    std::size_t at;  // the byte flipped
    bool truncate;   // or the file cut there
  } cases[] = {{0, false},  {4, false},       {8, false},         {12, false},       {16, false},      {23, false},
               {24, false}, {24 + 20, false}, {size - 10, false}, {size - 1, false}, {size - 1, true}, {10, true}};
  // Each case builds a fresh store of five uploads, damages only the third one's file, and reopens
  // the store.
  for (const auto& c : cases) {
    TempDir dir;
    UploadStore store(dir.path / "queue");
    store.open();
    for (std::uint64_t i = 1; i <= 5; ++i) {
      // The other uploads have bodies of 1000 to 5000 bytes, so their files differ from the
      // third's.
      Upload u = i == 3 ? third : Upload{"/iclock/cdata?SN=X", std::nullopt, std::string(i * 1000, 'a')};
      ASSERT_TRUE(store.put(i, u));
    }
    std::string bytes = read_file(store.entry_file(3));
    ASSERT_EQ(bytes.size(), size);
    if (c.truncate) bytes.resize(c.at);
    else bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x10);
    write_file(store.entry_file(3), bytes);

    auto queue = store.open();
    // Every damage must be caught on opening. The other four come back in sequence order, and the
    // damaged file is set aside exactly once.
    EXPECT_EQ(queue, (std::deque<std::uint64_t>{1, 2, 4, 5})) << c.at << " " << c.truncate;
    EXPECT_EQ(stored(store, queue).size(), 4u);
    EXPECT_EQ(aside_copies(store.folder(), store.entry_file(3).filename().string()).size(), 1u) << c.at;
  }
}

TEST(StoreEntries, OpeningClearsUnfinishedWritesAndIgnoresOtherNames) {
  TempDir dir;
  UploadStore store(dir.path / "queue");
  store.open();
  ASSERT_TRUE(store.put(7, {"/iclock/cdata", std::nullopt, "7"}));
  ASSERT_TRUE(store.put(12, {"/iclock/cdata", std::nullopt, "12"}));
  // Builds the name an unfinished write of sequence 13 would have: the entry file's name with its
  // extension replaced by "part".
  fs::path unfinished = store.entry_file(13);
  unfinished.replace_extension("part");
  write_file(unfinished, "TQU1");
  write_file(store.folder() / "notes.txt", "x");
  EXPECT_EQ(store.open(), (std::deque<std::uint64_t>{7, 12}));  // in sequence order, not name listing order
  // Opening deletes the unfinished file but leaves names that are not the store's own.
  EXPECT_FALSE(fs::exists(unfinished));
  EXPECT_TRUE(fs::exists(store.folder() / "notes.txt"));
  // After remove, the sequence is gone both from the listing and from get.
  store.remove(7);
  EXPECT_EQ(store.open(), (std::deque<std::uint64_t>{12}));
  EXPECT_FALSE(store.get(7));
}

}  // namespace
}  // namespace tarvo::relay
