#include "relay/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "util/json.h"

namespace tarvo::relay {

namespace fs = std::filesystem;

namespace {

// Reads queue.json straight into uploads (a body is a long array of numbers:
// no document tree is built for it) and checks its shape on the way.
class QueueReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  std::deque<Upload> uploads;

  bool null() {
    if (skip_) return true;
    if (at_ == At::value && field_ == Field::content_type) {
      element_.content_type.reset();
      return member_done();
    }
    return at_ == At::value && field_ == Field::other ? member_done() : false;
  }
  bool boolean(bool) { return skip_ || other_scalar(); }
  bool number_integer(number_integer_t) { return skip_ || other_scalar(); }
  bool number_float(number_float_t, const string_t&) { return skip_ || other_scalar(); }
  bool number_unsigned(number_unsigned_t v) {
    if (skip_) return true;
    if (at_ == At::body) {
      if (v > 255) return false;
      element_.body.push_back(static_cast<char>(static_cast<unsigned char>(v)));
      return true;
    }
    return other_scalar();
  }
  bool string(string_t& s) {
    if (skip_) return true;
    if (at_ != At::value) return false;
    switch (field_) {
      case Field::path: element_.path = std::move(s); has_path_ = true; return member_done();
      case Field::content_type: element_.content_type = std::move(s); return member_done();
      case Field::other: return member_done();
      case Field::body: return false;
    }
    return false;
  }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) {
    if (skip_) return ++skip_, true;
    if (at_ == At::list) {
      element_ = Upload{};
      has_path_ = has_body_ = false;
      seen_.clear();
      at_ = At::element;
      return true;
    }
    if (at_ == At::value && field_ == Field::other) return skip_ = 1, true;
    return false;
  }
  bool key(string_t& k) {
    if (skip_) return true;
    if (at_ != At::element) return false;
    field_ = k == "path" ? Field::path : k == "content_type" ? Field::content_type : k == "body" ? Field::body : Field::other;
    if (field_ != Field::other && !seen_.insert(field_).second) return false;  // given twice
    at_ = At::value;
    return true;
  }
  bool end_object() {
    if (skip_) return --skip_ == 0 ? member_done() : true;
    if (at_ != At::element || !has_path_ || !has_body_) return false;
    uploads.push_back(std::move(element_));
    at_ = At::list;
    return true;
  }
  bool start_array(std::size_t) {
    if (skip_) return ++skip_, true;
    if (at_ == At::top) return at_ = At::list, true;
    if (at_ == At::value && field_ == Field::body) {
      element_.body.clear();
      has_body_ = true;
      return at_ = At::body, true;
    }
    if (at_ == At::value && field_ == Field::other) return skip_ = 1, true;
    return false;
  }
  bool end_array() {
    if (skip_) return --skip_ == 0 ? member_done() : true;
    if (at_ == At::body) return member_done();
    if (at_ == At::list) return at_ = At::done, true;
    return false;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool complete() const { return at_ == At::done; }

 private:
  enum class At { top, list, element, value, body, done };
  enum class Field { path, content_type, body, other };

  bool member_done() {
    at_ = At::element;
    return true;
  }
  bool other_scalar() { return at_ == At::value && field_ == Field::other ? member_done() : false; }

  At at_ = At::top;
  Field field_ = Field::other;
  int skip_ = 0;  // depth inside a member that is not read
  Upload element_;
  bool has_path_ = false, has_body_ = false;
  std::set<Field> seen_;
};

enum class Loaded { missing, text, failed };

Loaded load(const fs::path& file, std::string& text) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return Loaded::missing;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Loaded::failed;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return Loaded::failed;
  text = std::move(all).str();
  return Loaded::text;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Keeps an unreadable file's bytes under another name, so that the next
// write can't destroy what it holds.
void keep_aside(const fs::path& file) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  fs::path aside = file;
  aside += ".bad-" + std::to_string(ms);
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) fs::copy_file(file, aside, fs::copy_options::overwrite_existing, ec);
}

void append_byte(std::string& out, unsigned char b) {
  char digits[3];
  auto end = std::to_chars(digits, digits + 3, static_cast<unsigned>(b)).ptr;
  out.append(digits, end);
}

}  // namespace

std::string saved_json(const Saved& saved) {
  json handshakes = json::object();
  for (const auto& [sn, text] : saved.handshakes) handshakes[sn] = text;
  json doc = json::object();
  doc["upstream"] = saved.upstream ? json(*saved.upstream) : json(nullptr);
  doc["handshakes"] = std::move(handshakes);
  return dump_json(doc);
}

std::string queue_json(const std::deque<Upload>& queue) {
  std::string out = "[";
  bool first = true;
  for (const auto& u : queue) {
    if (!first) out += ',';
    first = false;
    out += "{\"path\":";
    out += dump_json(json(u.path));
    out += ",\"content_type\":";
    out += u.content_type ? dump_json(json(*u.content_type)) : std::string("null");
    out += ",\"body\":[";
    for (std::size_t i = 0; i < u.body.size(); ++i) {
      if (i) out += ',';
      append_byte(out, static_cast<unsigned char>(u.body[i]));
    }
    out += "]}";
  }
  out += ']';
  return out;
}

std::optional<Saved> parse_saved(std::string_view text) {
  std::set<std::string> top_keys;
  bool twice = false;
  json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !top_keys.insert(parsed.get<std::string>()).second)
      twice = true;
    return true;
  };
  json doc = json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (twice || doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto hs = doc.find("handshakes");
  if (hs == doc.end() || !hs->is_object()) return std::nullopt;
  Saved saved;
  for (auto it = hs->begin(); it != hs->end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    saved.handshakes[it.key()] = it.value().get<std::string>();
  }
  auto up = doc.find("upstream");
  if (up != doc.end() && !up->is_null()) {
    if (!up->is_string()) return std::nullopt;
    saved.upstream = up->get<std::string>();
  }
  return saved;
}

std::optional<std::deque<Upload>> parse_queue(std::string_view text) {
  QueueReader reader;
  bool ok = json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true);
  if (!ok || !reader.complete()) return std::nullopt;
  return std::move(reader.uploads);
}

bool write_file_atomically(const fs::path& target, std::string_view text) {
  fs::path part = target;
  part.replace_extension("part");
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* p = text.data();
  std::size_t left = text.size();
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else p += n, left -= static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(part.c_str());
    return false;
  }
  if (::rename(part.c_str(), target.c_str()) != 0) return false;
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void write_saved_json(const fs::path& file, const Saved& saved) { (void)write_file_atomically(file, saved_json(saved)); }

void write_queue_json(const fs::path& file, const std::deque<Upload>& queue) {
  (void)write_file_atomically(file, queue_json(queue));
}

namespace {

// Reads and parses one store file: missing or blank gives the empty value;
// unreadable or unparsable is kept aside first, then gives the empty value.
template <class T>
T restore_file(const fs::path& file, std::optional<T> (*parse)(std::string_view)) {
  std::string text;
  switch (load(file, text)) {
    case Loaded::missing: return {};
    case Loaded::failed: keep_aside(file); return {};
    case Loaded::text: break;
  }
  if (blank(text)) return {};
  auto parsed = parse(text);
  if (!parsed) {
    keep_aside(file);
    return {};
  }
  return std::move(*parsed);
}

}  // namespace

std::deque<Upload> restore_queue(const fs::path& file) {
  std::deque<Upload> queue;
  for (auto& u : restore_file(file, parse_queue))
    if (u.path.starts_with("/iclock/")) queue.push_back(std::move(u));
  return queue;
}

Saved restore_saved(const fs::path& file) { return restore_file(file, parse_saved); }

}  // namespace tarvo::relay
