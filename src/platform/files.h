// Files that must survive a power cut, and files opened from a folder that
// a stranger's request names. Paths are the system's own; text paths from the
// page go through util/path_text.h first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tarvo::platform::files {

// An open file, closed on destruction.
class File {
 public:
  using Handle = std::intptr_t;  // a descriptor, or the system's file handle
  static constexpr Handle kInvalid = -1;

  File() = default;
  explicit File(Handle h) : h_(h) {}
  File(File&& o) noexcept : h_(o.release()) {}
  File& operator=(File&& o) noexcept {
    if (this != &o) {
      close();
      h_ = o.release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  Handle handle() const { return h_; }
  bool valid() const { return h_ != kInvalid; }
  Handle release() {
    Handle h = h_;
    h_ = kInvalid;
    return h;
  }
  void close();

  // Reads up to `size` bytes at the current position; 0 at the end.
  Result<std::size_t> read(void* data, std::size_t size);
  // Reads up to `size` bytes at `offset`, leaving the position alone.
  Result<std::size_t> read_at(std::uint64_t offset, void* data, std::size_t size);
  Result<void> write_all(const void* data, std::size_t size);
  Result<std::uint64_t> size() const;
  // Pushes what was written down to the disk.
  Result<void> flush();

 private:
  Handle h_ = kInvalid;
};

// Writes `bytes` to `target` so that after a crash the target holds either
// its old content or all of the new: a part file beside it is written,
// flushed to disk, renamed over the target, and the folder is flushed. On a
// failure the part file is removed and the target left as it was. `mode` is
// the new file's permission bits where the system has them.
Result<void> write_durably(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);

// Creates `path` for writing, or empties it when it is there. `mode` is the
// new file's permission bits where the system has them.
Result<File> create_file(const std::filesystem::path& path, unsigned mode = 0644);

// Flushes an existing file's content to the disk.
Result<void> flush_file(const std::filesystem::path& path);
// Flushes a folder's entries (a rename or a new file in it) to the disk. A
// system that has no such thing succeeds.
Result<void> flush_folder(const std::filesystem::path& folder);
// Renames `from` over `to` in one step (an existing `to` is replaced).
Result<void> replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens the regular file at `relative` ('/'-separated parts) beneath `root`
// for reading, following no symbolic link or junction at any step: a link,
// a part that is "." or "..", an empty part, a folder, a file with more than
// one hard link or anything but a regular file is refused.
Result<File> open_beneath(const std::filesystem::path& root, const std::string& relative);

// A new file for reading and writing in `folder` that has no name (or loses
// it at once) and is gone when closed.
Result<File> anonymous_file(const std::filesystem::path& folder);

}  // namespace tarvo::platform::files
