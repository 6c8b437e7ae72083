/*
 * Copies a gym onto this PC: move_in downloads the export NDJSON with fetch_to_file and reads its
 * header and "_files" entries with scan_export. It then downloads each file whose disk and path
 * move_file_target accepts, runs the import command and reads its output with import_outcome, and
 * records the outcome in move.json. move_in reaches the application only through MoveEnv, which
 * supplies the server paths, the serving check, progress reports and the command runner.
 * host_move_in fills that in behind a process-wide flag, host_move_state reads move.json, and
 * host_move_mark rewrites its state.
 */
#include "host_move/move.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>

#include "host/host.h"
#include "host/php.h"
#include "host_move/download.h"
#include "http/client.h"
#include "lib/application.h"
#include "platform/files.h"
#include "util/file.h"
#include "util/path_text.h"

namespace tarvo::host_move {

namespace fs = std::filesystem;

namespace {

// Empty for a non-object, a missing key or a non-string value, so callers can use it on parsed
// JSON of any shape.
std::optional<std::string> string_at(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string system_text(const std::error_code& ec) { return ec.message(); }

// A file written piece by piece, opened on the first piece (or at the end,
// for an empty body), so that a refused download leaves no file behind.
class FileSink {
 public:
  explicit FileSink(fs::path path) : path_(std::move(path)) {}
  // Opening again is a no-op, so fetch_to_file can call it for every piece and once more after the
  // download; the first open truncates any earlier file at the path.
  Result<void> open() {
    if (out_.is_open()) return {};
    out_.open(path_, std::ios::binary | std::ios::trunc);
    if (!out_) return err(path_to_utf8(path_) + ": " + system_text(std::error_code(errno, std::generic_category())));
    return {};
  }
  Result<void> write(std::string_view piece) {
    out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!out_) return err("writing " + path_to_utf8(path_) + " failed");
    return {};
  }
  // ofstream's close sets failbit when the final flush fails, so buffered write errors surface
  // here.
  Result<void> close() {
    out_.close();
    if (out_.fail()) return err("writing " + path_to_utf8(path_) + " failed");
    return {};
  }

 private:
  fs::path path_;
  std::ofstream out_;
};

// GET `url` into `target`. Status 404 answers false when `skip_404`.
Result<bool> fetch_to_file(const std::string& url, const fs::path& target, const DownloadOptions& options,
                           bool skip_404) {
  FileSink file(target);
  std::optional<std::string> open_error;  // the operating system's text, not a download failure
  // The sink opens the file lazily, and answers of 400 or above never reach it, so a 404 or 500
  // leaves no file.
  auto answer = download(url, options, [&](std::string_view piece) -> Result<void> {
    if (auto opened = file.open(); !opened) {
      open_error = opened.error();
      return opened;
    }
    return file.write(piece);
  });
  // Checked first so an open failure is reported with the system's text and not with the
  // "download_failed: " prefix download puts on sink errors.
  if (open_error) return err(*open_error);
  if (!answer) return std::move(answer).take_error();
  if (answer->status == 404 && skip_404) return false;
  if (answer->status >= 400) return err(http_failure_text(answer->status, answer->error_body));
  // Creates the file for a successful answer with an empty body, since the sink never ran.
  TRY_VOID(file.open());
  if (auto closed = file.close(); !closed) return err("download_failed: " + closed.error());
  return true;
}

// The c < 0x80 test keeps out bytes a locale might count as letters: "a.png" and "x_1-2" pass, "a
// b" and "ä" fail.
bool safe_component(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (unsigned char c : part)
    if (!(std::isalnum(c) && c < 0x80) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// The one move running now.
std::atomic<bool> g_moving{false};

// Takes the flag only when it was false, and the destructor clears it only when this instance took
// it, so a refused second move leaves the running move's flag set.
struct MovingFlag {
  bool held = false;
  MovingFlag() {
    bool expected = false;
    held = g_moving.compare_exchange_strong(expected, true);
  }
  ~MovingFlag() {
    if (held) g_moving = false;
  }
};

HostContext context_of(bridge::Args& args) { return host_context(args.app()); }

}  // namespace

Result<MoveSource> parse_move_source(const json& value) {
  if (!value.is_object()) return err(bridge::Args::describe_mismatch(value, "struct MoveSource"));
  TRY(api, bridge::text_field(value, "api"));
  TRY(token, bridge::text_field(value, "token"));
  TRY(gym_id, bridge::text_field(value, "gymId"));
  return MoveSource{std::move(api), std::move(token), std::move(gym_id)};
}

json to_json(const MoveState& s) {
  return json{{"gymId", s.gym_id}, {"gymName", s.gym_name}, {"state", s.state}, {"copiedAt", s.copied_at}};
}

std::optional<MoveState> read_move_state(const fs::path& file) {
  auto read = read_whole_file(file);
  if (!read) return std::nullopt;
  const std::string& text = *read;
  // The parse callback sees each key of the top-level object at depth 1 and marks a repeat;
  // parsing without exceptions gives a discarded value for invalid JSON.
  bool duplicate = false;
  std::set<std::string> seen;
  json value = json::parse(
      text,
      [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second)
          duplicate = true;
        return true;
      },
      false);
  if (duplicate || value.is_discarded() || !value.is_object()) return std::nullopt;
  auto gym = string_at(value, "gymId"), name = string_at(value, "gymName"), state = string_at(value, "state"),
       at = string_at(value, "copiedAt");
  if (!gym || !name || !state || !at) return std::nullopt;
  return MoveState{*gym, *name, *state, *at};
}

Result<void> write_move_state(const fs::path& file, const MoveState& state) {
  // The replace handler writes invalid UTF-8 inside the strings as U+FFFD instead of throwing.
  const std::string text = to_json(state).dump(2, ' ', false, json::error_handler_t::replace);
  // The text goes to a ".part" sibling first, so move.json itself is touched only by replace,
  // after the whole text was written and closed.
  fs::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return err(path_to_utf8(part) + ": " + system_text(std::error_code(errno, std::generic_category())));
    out << text;
    out.close();
    if (out.fail()) return err("writing " + path_to_utf8(part) + " failed");
  }
  if (auto moved = platform::files::replace(part, file); !moved) return err(path_to_utf8(file) + ": " + moved.error());
  return {};
}

Result<ExportSummary> scan_export(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return err(path_to_utf8(file) + ": " + system_text(std::error_code(errno, std::generic_category())));
  ExportSummary summary;
  bool have_header = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // One line that is not UTF-8 fails the whole scan, while a line that is not JSON is skipped.
    if (!http::is_utf8(line)) return err("stream did not contain valid UTF-8");
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded()) continue;
    // The first line that parses is taken as the header, whatever its JSON type.
    if (!have_header) {
      summary.header = std::move(value);
      have_header = true;
      continue;
    }
    // Comparing the optional with "_files" treats a missing or non-string "t" as a mismatch.
    if (!value.is_object() || string_at(value, "t") != "_files") continue;
    auto r = value.find("r");
    if (r == value.end() || !r->is_object()) continue;
    auto disk = string_at(*r, "disk"), path = string_at(*r, "path"), sig = string_at(*r, "sig");
    if (disk && path && sig) summary.files.push_back({*disk, *path, *sig});
  }
  // bad() rather than fail(), because getline sets failbit when it reaches the end of the file.
  if (in.bad()) return err("reading " + path_to_utf8(file) + " failed");
  if (!have_header) return err("download_failed: empty export");
  return summary;
}

// {"public", "avatars/a.png"} gives files_dir/public/avatars/a.png; "a//b", "a/" and "../x" give
// none, because one component is empty or "..".
std::optional<fs::path> move_file_target(const fs::path& files_dir, const MoveFile& file) {
  if (file.disk != "local" && file.disk != "public") return std::nullopt;
  if (file.path.empty() || file.path.size() > 250) return std::nullopt;
  fs::path target = files_dir / file.disk;
  std::string_view rest = file.path;
  // Each pass takes the text up to the next slash; npos as the substr length takes the rest, and
  // the loop ends after that last component.
  while (true) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!safe_component(part)) return std::nullopt;
    target /= path_from_utf8(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return target;
}

// A body that is not JSON becomes null, so string_at finds nothing. 403 with
// {"code":"forbidden","message":"No"} gives "forbidden: No"; 502 with an HTML body gives
// "download_failed: HTTP 502 ".
std::string http_failure_text(long status, std::string_view body) {
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) value = nullptr;
  const std::string message = string_at(value, "message").value_or("");
  if (auto code = string_at(value, "code")) return *code + ": " + message;
  return "download_failed: HTTP " + std::to_string(status) + " " + message;
}

json to_json(const MoveInResult& r) {
  return json{{"state", to_json(r.state)},
              {"counts", r.counts},
              {"files", r.files},
              {"token", r.token ? json(*r.token) : json(nullptr)}};
}

Result<json> import_outcome(const std::string& output) {
  std::vector<std::string_view> lines;
  std::string_view rest = output;
  // Splits on LF and drops a CR before it; a final LF adds no empty line.
  while (!rest.empty()) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  // Walks backward, so the last RESULT or ERROR line decides even when earlier output has others.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->starts_with("RESULT ")) {
      try {
        // The throwing parse turns malformed RESULT JSON into a failure carrying the parser's
        // message.
        return json::parse(it->substr(7));
      } catch (const json::exception& e) {
        return err(e.what());
      }
    }
    if (it->starts_with("ERROR ")) {
      json value = json::parse(it->substr(6), nullptr, false);
      if (value.is_discarded()) value = nullptr;
      // An ERROR line that is not JSON gives "import_failed: ".
      return err(string_at(value, "code").value_or("import_failed") + ": " + string_at(value, "message").value_or(""));
    }
  }
  // With neither marker, the whole output trimmed of surrounding whitespace becomes the reason;
  // empty output gives "import_failed: ".
  auto first = output.find_first_not_of(" \t\r\n\f\v");
  auto last = output.find_last_not_of(" \t\r\n\f\v");
  return err("import_failed: " + (first == std::string::npos ? std::string() : output.substr(first, last - first + 1)));
}

Result<MoveInResult> move_in(const MoveSource& source, MoveEnv& env) {
  if (!env.serving()) return err("not_serving");
  const fs::path state_file = env.paths.data_dir / "move.json";
  if (auto state = read_move_state(state_file); state && state->state == "live") return err("already_live");

  const fs::path work = env.paths.data_dir / "move";
  const fs::path files_dir = work / "files";
  std::error_code ec;
  // ec then holds create_directories' outcome, and that is the one tested.
  fs::remove_all(work, ec);
  fs::create_directories(files_dir, ec);
  if (ec) return err(path_to_utf8(files_dir) + ": " + ec.message());

  std::string api = source.api;
  while (!api.empty() && api.back() == '/') api.pop_back();
  const std::string move_url = api + "/api/v1/gyms/" + percent_encode(source.gym_id) + "/move";

  DownloadOptions options;
  options.authorization = "Bearer " + source.token;
  // The hosted service answers in the request's language; the program's own
  // failure texts are English and the page wraps them in its translations.
  options.headers = {"Accept: application/json", "Accept-Language: en", "X-Corvel-Desktop: " + env.version};

  env.progress("download", 0, 0);
  const fs::path export_file = work / "export.ndjson";
  // skip_404 is false here, so a missing export fails the move, while a missing stored file below
  // is skipped.
  TRY_VOID(fetch_to_file(move_url + "/export", export_file, options, false));
  TRY(summary, scan_export(export_file));

  const std::uint64_t n = summary.files.size();
  for (std::uint64_t j = 0; j < n; ++j) {
    env.progress("files", j, n);
    const MoveFile& f = summary.files[j];
    auto target = move_file_target(files_dir, f);
    // Entries that move_file_target refuses are skipped without error, so no download lands
    // outside files_dir.
    if (!target) continue;
    fs::create_directories(target->parent_path(), ec);
    if (ec) return err(path_to_utf8(target->parent_path()) + ": " + ec.message());
    const std::string url = move_url + "/file?disk=" + percent_encode(f.disk) + "&path=" + percent_encode(f.path) +
                            "&sig=" + percent_encode(f.sig);
    // A 404 gives false and the loop moves on; any other failure ends the move and leaves the work
    // folder in place.
    TRY(fetched, fetch_to_file(url, *target, options, true));
    (void)fetched;
  }
  env.progress("files", n, n);

  env.progress("import", 0, 0);
  auto ran = env.artisan(env.paths, {"tarvo:import-gym", path_to_utf8(export_file),
                                     "--files=" + path_to_utf8(files_dir), "--fresh", "--token"});
  // Success and failure output both go through import_outcome, so a failed run's ERROR line still
  // supplies its code.
  const std::string output = ran ? *ran : ran.error();
  TRY(result, import_outcome(output));

  // Reached only after a successful import, so the work folder is removed only then.
  fs::remove_all(work, ec);
  MoveInResult answer;
  answer.state.gym_id = source.gym_id;
  if (result.is_object() && result.contains("gym"))
    answer.state.gym_name = string_at(result["gym"], "name").value_or("");
  answer.state.state = "copied";
  answer.state.copied_at = string_at(summary.header, "exported_at").value_or("");
  // move.json holds only the state fields; counts, files and token go only into the answer.
  TRY_VOID(write_move_state(state_file, answer.state));
  if (result.is_object()) {
    if (auto it = result.find("counts"); it != result.end()) answer.counts = *it;
    // files stays 0 unless the value is a non-negative integer.
    if (auto it = result.find("files"); it != result.end() && it->is_number_unsigned())
      answer.files = it->get<std::uint64_t>();
    answer.token = string_at(result, "token");
  }
  return answer;
}

bridge::CommandResult host_move_in(bridge::Args& args) {
  // The source is parsed before the flag is taken, so a malformed argument fails without touching
  // it.
  TRY(source, args.record<MoveSource>("source", parse_move_source));
  MovingFlag moving;
  if (!moving.held) return err("move_in_progress");
  auto paths = locate_server_bundle(context_of(args));
  if (!paths) return err("runtime_missing");
  Host& host = args.host();
  platform::Shell& shell = args.app().shell();
  MoveEnv env;
  env.paths = *paths;
  env.version = paths->version;
  // These lambdas capture host and shell by reference; move_in runs on this thread and calls them
  // only before it returns.
  env.serving = [&host] { return host.serving(); };
  env.progress = [&shell](std::string_view stage, std::uint64_t done, std::uint64_t total) {
    shell.emit("host-move", json{{"stage", stage}, {"done", done}, {"total", total}});
  };
  env.artisan = [](const ServerPaths& p, std::vector<std::string> a) { return run_artisan(p, std::move(a)); };
  TRY(result, move_in(source, env));
  return to_json(result);
}

bridge::CommandResult host_move_state(bridge::Args& args) {
  auto paths = locate_server_bundle(context_of(args));
  // A missing bundle and a missing or unreadable move.json both answer null rather than an error.
  if (!paths) return json(nullptr);
  auto state = read_move_state(paths->data_dir / "move.json");
  return state ? to_json(*state) : json(nullptr);
}

bridge::CommandResult host_move_mark(bridge::Args& args) {
  TRY(text, args.text("state"));
  auto paths = locate_server_bundle(context_of(args));
  if (!paths) return err("runtime_missing");
  const fs::path file = paths->data_dir / "move.json";
  auto state = read_move_state(file);
  if (!state) return err("no_copy");
  // Any text is stored as the new state, with no check against known values.
  state->state = text;
  TRY_VOID(write_move_state(file, *state));
  return to_json(*state);
}

}  // namespace tarvo::host_move
