// The relay's files in the "fingerprint" folder.
//
// saved.json: {"upstream": text or null, "handshakes": {serial: text}},
// compact UTF-8 JSON, rewritten whole through "saved.part" (flushed to disk
// before it is renamed over the file; the folder is flushed after the rename).
//
// The upload queue: the folder "queue", one file per upload named
// "{sequence, 20 digits}.up", oldest first by sequence. An upload is written
// to "{sequence}.part", flushed, renamed and the folder flushed before it
// counts as queued, and delivered uploads are unlinked, so taking in or
// delivering an upload costs the same whatever the queue holds. Each file
// carries its lengths and a CRC-32 of everything before it: a damaged file
// is recognised, kept aside ("{name}.bad-{ms since 1970}") and costs only its
// own upload.
//
// queue.json, the queue's former single file ([{"path", "content_type",
// "body": [0-255, ...]}], oldest first), is read once at start: its uploads
// move into the folder and the file is removed.
//
// Reading is strict: a member given twice, a wrong type, a byte outside 0-255
// or anything after the value makes a JSON file unreadable. At start an
// unreadable file is moved aside as "{name}.bad-{ms since 1970}" before
// anything can overwrite it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "relay/relay_state.h"

namespace tarvo::relay {

std::string saved_json(const Saved& saved);
std::optional<Saved> parse_saved(std::string_view text);

// The former queue file's text (kept for reading stored files; the relay no
// longer writes it).
std::string queue_json(const std::deque<Upload>& queue);
std::optional<std::deque<Upload>> parse_queue(std::string_view text);

// Returns false (and leaves `target` as it was) when the temporary file can't
// be written and flushed, or the rename fails.
bool write_file_atomically(const std::filesystem::path& target, std::string_view text);

// Called with the saved lock held.
void write_saved_json(const std::filesystem::path& file, const Saved& saved);
Saved restore_saved(const std::filesystem::path& file);

// One queued upload's file content, and back (none: damaged).
std::string entry_bytes(const Upload& upload);
std::optional<Upload> parse_entry(std::string_view bytes);

// The upload queue's folder. Not locked itself: the relay calls it under its
// queue lock.
class UploadStore {
 public:
  explicit UploadStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path entry_file(std::uint64_t sequence) const;

  // Durably stores `upload` under `sequence`: true only once the file and
  // its name are on disk. On failure (full disk, I/O error) nothing is left
  // behind.
  bool put(std::uint64_t sequence, const Upload& upload) const;
  // The upload stored under `sequence`; none when its file is missing or
  // damaged (a damaged file is kept aside), or could not be read now (then
  // `*unreadable` is set: the file is still there, try again later).
  std::optional<Upload> get(std::uint64_t sequence, bool* unreadable = nullptr) const;
  // Removes a delivered upload.
  void remove(std::uint64_t sequence) const;

  // At start: creates the folder, clears writes that never finished, keeps
  // damaged files aside, and returns the sequences of the readable uploads
  // oldest first. Uploads whose target the relay would refuse are dropped.
  std::deque<std::uint64_t> open() const;

 private:
  std::filesystem::path folder_;
};

// The queue at start: the folder's uploads, then those of a former
// queue.json in `fingerprint_dir`, moved into the folder (the file is removed
// once they all are stored; kept when one can't be, and then not delivered
// this time). Returns the sequences oldest first.
std::deque<std::uint64_t> restore_queue(const std::filesystem::path& fingerprint_dir, const UploadStore& store);

}  // namespace tarvo::relay
