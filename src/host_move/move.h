// Moving a gym from a gym server's API (normally the hosted service) onto
// this PC: the export and its stored files are downloaded into the work
// folder (data_dir/move), the package's "tarvo:import-gym" loads them into
// this PC's database, and the outcome is kept in data_dir/move.json.
//
// Progress goes to every window as "host-move" {stage, done, total}:
// ("download", 0, 0), then ("files", j, n) before each of the n stored files
// and ("files", n, n) after them, then ("import", 0, 0).
//
// One move runs at a time: a second host_move_in while one runs fails with
// "move_in_progress".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bundle.h"
#include "lib/bridge.h"
#include "util/json.h"
#include "util/result.h"

namespace tarvo::host_move {

// The "source" argument: all three keys required, each a string.
struct MoveSource {
  std::string api;     // origin to copy from; trailing "/" ignored
  std::string token;   // bearer token
  std::string gym_id;  // one path segment (percent-encoded when sent)
};
Result<MoveSource> parse_move_source(const json& value);

// move.json, and the answer of host_move_state and host_move_mark.
struct MoveState {
  std::string gym_id;
  std::string gym_name;
  std::string state;  // "copied", then what host_move_mark stored ("live")
  std::string copied_at;
  bool operator==(const MoveState&) const = default;
};
// {gymId, gymName, state, copiedAt}, in that order.
json to_json(const MoveState& state);
// The state in the file; none for a missing or unreadable file, invalid JSON,
// or a key missing, duplicated or not a string.
std::optional<MoveState> read_move_state(const std::filesystem::path& file);
// Written indented (two spaces) to "move.json.part", then renamed over the file.
Result<void> write_move_state(const std::filesystem::path& file, const MoveState& state);

struct MoveFile {
  std::string disk, path, sig;
};

// What the program reads of an export: the header (its first JSON line) and
// the "_files" entries after it, in file order.
struct ExportSummary {
  json header;
  std::vector<MoveFile> files;
};
// Fails with the system's text when the file can't be opened, the reader's
// text for a line that is not UTF-8, "download_failed: empty export" without
// any JSON line.
Result<ExportSummary> scan_export(const std::filesystem::path& file);

// files_dir/disk/components of `path` for a safe entry: disk "local" or
// "public"; path 1 to 250 bytes of "/"-separated non-empty components of
// ASCII letters, digits, ".", "_", "-", none "." or "..". Else none.
std::optional<std::filesystem::path> move_file_target(const std::filesystem::path& files_dir, const MoveFile& file);

// The failure text of an HTTP answer with status 400 or above: "{code}:
// {message}" when the JSON body has a string code, else "download_failed:
// HTTP {status} {message}".
std::string http_failure_text(long status, std::string_view body);

// The answer of host_move_in once the import wrote its RESULT line.
struct MoveInResult {
  MoveState state;
  json counts;
  std::uint64_t files = 0;
  std::optional<std::string> token;
};
json to_json(const MoveInResult& result);

// The import's outcome, from the last line of its output that starts with
// "RESULT " or "ERROR ": the RESULT value, or the failure text.
Result<json> import_outcome(const std::string& output);

// What a move needs from outside; the bridge fills it from the application.
struct MoveEnv {
  ServerPaths paths;
  std::function<bool()> serving;
  std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total)> progress;
  std::function<Result<std::string>(const ServerPaths&, std::vector<std::string>)> artisan;
  std::string version;  // sent as X-Corvel-Desktop
};

// The move itself, on the calling thread (the blocking pool's).
Result<MoveInResult> move_in(const MoveSource& source, MoveEnv& env);

bridge::CommandResult host_move_in(bridge::Args& args);
bridge::CommandResult host_move_state(bridge::Args& args);
bridge::CommandResult host_move_mark(bridge::Args& args);

}  // namespace tarvo::host_move
