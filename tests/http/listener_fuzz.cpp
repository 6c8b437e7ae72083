// Fuzzing the listener core: arbitrary bytes, cut in arbitrary pieces, with
// time moved between them, through the in-memory listener. Whatever arrives,
// the core must not crash, must hand on only well-framed requests read
// whole, must answer only with well-formed answers, must write nothing after
// closing and must hold no more than its caps.
//
// An input: byte 0 chooses the rules (bit 0: the gateway's, else the LAN
// listener's), byte 1 + 1 is the size of the pieces the bytes are sent in;
// in the rest, 0xFF k moves the clock by k * 50 ms and 0xFE ends the
// client's input; every other byte is sent.
//
// Built with libFuzzer (clang, -fsanitize=fuzzer) this is a fuzz target;
// otherwise a plain program that replays the seed corpus given as its
// argument, then a fixed number of mutations of it from a fixed seed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "http/memory_listener.h"

namespace {

using namespace tarvo;
using std::chrono::milliseconds;

http::ReadRules fuzz_rules(bool gateway) {
  http::ReadRules r;
  r.max_head_bytes = 1024;
  r.max_body_bytes = 256;
  r.head_timeout = milliseconds(2000);
  r.idle_timeout = milliseconds(1000);
  r.request_timeout = milliseconds(5000);
  r.body_pace = http::Pace{http::Pace::Kind::allowance, 64, milliseconds(500)};
  if (gateway) {
    r.idle_covers_head = true;
    r.request_timeout = milliseconds(0);
    r.body_pace = http::Pace{http::Pace::Kind::windows, 64, milliseconds(500)};
    r.answer_late_head = false;
    r.head_too_large_status = 400;
    r.answer_failed_body = false;
  }
  return r;
}

[[noreturn]] void broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "listener core invariant broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void run_one(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const http::ReadRules rules = fuzz_rules(data[0] & 1);
  const std::size_t piece = std::size_t(data[1]) + 1;
  http::ListenerBounds bounds({.open = 4, .per_address = 2, .serving = 4, .body_bytes = 1024});
  testing::MemoryConnection conn(rules, bounds, "10.0.0.5", http::ListenerClock::time_point{} + std::chrono::hours(1));

  std::string pending;
  auto flush = [&] {
    for (std::size_t at = 0; at < pending.size(); at += piece) conn.send(pending.substr(at, piece));
    pending.clear();
  };
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      flush();
      conn.advance(milliseconds(50 * data[++i]));
    } else if (data[i] == 0xFE) {
      flush();
      conn.end_input();
    } else {
      pending.push_back(static_cast<char>(data[i]));
    }
    if (conn.reader().held() > rules.max_head_bytes + 64 * 1024) broken("held more than the head cap allows");
    if (conn.body_held() > rules.max_body_bytes) broken("held a body over its cap");
  }
  flush();
  conn.advance(milliseconds(60000));  // every deadline passes

  auto answers = testing::answer_statuses(conn.written());
  if (!answers) broken("an answer is not well-formed", conn.written());
  if (conn.wrote_after_close()) broken("wrote after closing", conn.written());
  std::size_t ok = 0;
  for (unsigned status : *answers) {
    if (status == 200) ++ok;
    else if (status != 100 && status != 400 && status != 408 && status != 413 && status != 431 && status != 503)
      broken("an unexpected status", std::to_string(status));
  }
  if (ok != conn.handled().size()) broken("answers and handled requests differ", conn.written());
  for (const auto& r : conn.handled()) {
    if (!r.framed) broken("a badly framed request was handed on", r.method + " " + r.target);
    if (r.length && *r.length != r.body.size()) broken("a body was handed on without its length", r.target);
    if (r.body.size() > rules.max_body_bytes) broken("a body over the cap was handed on", r.target);
  }
  if (!conn.open() && bounds.open() != 0) broken("a closed connection still counts as open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_one(data, size);
  return 0;
}

#ifndef TARVO_LIBFUZZER

namespace {

std::vector<std::string> read_corpus(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> out;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// One to four edits of a seed: bytes flipped, tokens of HTTP framing
// inserted, ranges dropped or doubled, another seed spliced in.
std::string mutate(const std::vector<std::string>& corpus, std::mt19937& rng) {
  static const char* const tokens[] = {"\r\n",
                                       "\r\n\r\n",
                                       "Content-Length: 5\r\n",
                                       "Content-Length: 99999999999999999999\r\n",
                                       "Transfer-Encoding: chunked\r\n",
                                       "Transfer-Encoding: gzip, chunked\r\n",
                                       "Host: x\r\n",
                                       "Expect: 100-continue\r\n",
                                       "Connection: close\r\n",
                                       "0\r\n\r\n",
                                       "ff\r\n",
                                       "GET / HTTP/1.1\r\n",
                                       "POST /p HTTP/1.0\r\n",
                                       "\xFF\x14",
                                       "\xFE",
                                       " ",
                                       "\t",
                                       ":"};
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  std::string s = corpus[pick(corpus.size())];
  for (int edits = 1 + static_cast<int>(pick(4)); edits > 0; --edits) {
    const std::size_t at = 2 + pick(s.size() > 2 ? s.size() - 1 : 1);
    switch (pick(6)) {
      case 0:
        if (at < s.size()) s[at] = static_cast<char>(pick(256));
        break;
      case 1: s.insert(std::min(at, s.size()), tokens[pick(std::size(tokens))]); break;
      case 2:
        if (at < s.size()) s.erase(at, 1 + pick(16));
        break;
      case 3:
        if (at < s.size()) s.insert(at, s.substr(at, 1 + pick(64)));
        break;
      case 4: {
        const std::string& other = corpus[pick(corpus.size())];
        if (other.size() > 2) s = s.substr(0, std::min(at, s.size())) + other.substr(2 + pick(other.size() - 2));
        break;
      }
      case 5:
        if (s.size() >= 2) {
          s[0] = static_cast<char>(pick(2));
          s[1] = static_cast<char>(pick(256));
        }
        break;
    }
    if (s.size() > 200000) s.resize(200000);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [mutations]\n", argv[0]);
    return 2;
  }
  const auto corpus = read_corpus(argv[1]);
  if (corpus.empty()) {
    std::fprintf(stderr, "no seeds in %s\n", argv[1]);
    return 2;
  }
  const long mutations = argc > 2 ? std::atol(argv[2]) : 4000;
  for (const auto& seed : corpus) run_one(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
  std::mt19937 rng(20251217);
  for (long i = 0; i < mutations; ++i) {
    const std::string input = mutate(corpus, rng);
    run_one(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::printf("%zu seeds and %ld mutations ran with every invariant kept\n", corpus.size(), mutations);
  return 0;
}

#endif
