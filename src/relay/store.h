// The relay's two files in the "fingerprint" folder.
//
// saved.json: {"upstream": text or null, "handshakes": {serial: text}}.
// queue.json: [{"path": text, "content_type": text or null, "body": [0-255, ...]}],
// oldest first. Both compact UTF-8 JSON.
//
// Writing goes through "{stem}.part", which is flushed to disk before it is
// renamed over the file; the folder is flushed after the rename. A failed
// write leaves the previous file. Reading is strict: a member given twice, a
// wrong type, a byte outside 0-255 or anything after the value makes the file
// unreadable. At start an unreadable file is moved aside as
// "{name}.bad-{ms since 1970}" before anything can overwrite it.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "relay/relay_state.h"

namespace tarvo::relay {

std::string saved_json(const Saved& saved);
std::string queue_json(const std::deque<Upload>& queue);

std::optional<Saved> parse_saved(std::string_view text);
std::optional<std::deque<Upload>> parse_queue(std::string_view text);

// Returns false (and leaves `target` as it was) when the temporary file can't
// be written and flushed, or the rename fails.
bool write_file_atomically(const std::filesystem::path& target, std::string_view text);

// Called with the saved lock / queue lock held.
void write_saved_json(const std::filesystem::path& file, const Saved& saved);
void write_queue_json(const std::filesystem::path& file, const std::deque<Upload>& queue);

// The restore at start. A missing or unreadable file gives nothing; uploads
// whose path does not begin with "/iclock/" are left out.
std::deque<Upload> restore_queue(const std::filesystem::path& file);
Saved restore_saved(const std::filesystem::path& file);

}  // namespace tarvo::relay
