// Durable writes and safe opening on Linux: descriptors, openat with
// O_NOFOLLOW one part at a time, fsync of the file and of its folder.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tarvo::platform::files {
namespace fs = std::filesystem;

namespace {

std::string sys_error(int e) { return ::strerror(e); }

int fd_of(File::Handle h) { return static_cast<int>(h); }

// Splits a '/'-separated relative path; an empty, "." or ".." part (or a NUL
// byte) makes the whole path unusable.
bool split_parts(const std::string& relative, std::vector<std::string>& parts) {
  if (relative.empty() || relative.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = relative.find('/', start);
    std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    parts.push_back(std::move(part));
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

void File::close() {
  if (h_ != kInvalid) {
    ::close(fd_of(h_));
    h_ = kInvalid;
  }
}

Result<std::size_t> File::read(void* data, std::size_t size) {
  while (true) {
    ssize_t n = ::read(fd_of(h_), data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return err(sys_error(errno));
  }
}

Result<std::size_t> File::read_at(std::uint64_t offset, void* data, std::size_t size) {
  while (true) {
    ssize_t n = ::pread(fd_of(h_), data, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return err(sys_error(errno));
  }
}

Result<void> File::write_all(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_of(h_), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err(sys_error(errno));
    if (n == 0) return err("nothing was written");
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::uint64_t> File::size() const {
  struct stat st;
  if (::fstat(fd_of(h_), &st) != 0) return err(sys_error(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

Result<void> File::flush() {
  if (::fsync(fd_of(h_)) != 0) return err(sys_error(errno));
  return {};
}

Result<File> create_file(const fs::path& path, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return err(sys_error(errno));
  return File(fd);
}

Result<void> flush_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(sys_error(errno));
  File f(fd);
  return f.flush();
}

Result<void> flush_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err(sys_error(errno));
  File f(fd);
  return f.flush();
}

Result<void> replace(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return err(sys_error(errno));
  return {};
}

Result<void> write_durably(const fs::path& target, std::string_view bytes, unsigned mode) {
  // The part file's name is unique (mkstemp), so two writers of one target
  // never share a part file; the last rename wins whole.
  std::string part = target.string() + ".part-XXXXXX";
  int fd = ::mkostemp(part.data(), O_CLOEXEC);
  if (fd < 0) return err(sys_error(errno));
  File f(fd);
  auto fail = [&](std::string text) -> Result<void> {
    f.close();
    ::unlink(part.c_str());
    return err(std::move(text));
  };
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(sys_error(errno));
  if (auto w = f.write_all(bytes.data(), bytes.size()); !w) return fail(w.error());
  if (auto s = f.flush(); !s) return fail(s.error());
  f.close();
  if (::rename(part.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(part.c_str());
    return err(sys_error(e));
  }
  // The rename is done; a failed folder flush only weakens durability.
  (void)flush_folder(target.parent_path());
  return {};
}

Result<File> open_beneath(const fs::path& root, const std::string& relative) {
  std::vector<std::string> parts;
  if (!split_parts(relative, parts)) return err("not a path beneath the folder");
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return err(sys_error(errno));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = errno;
    ::close(dir);
    if (next < 0) return err(sys_error(e));
    dir = next;
  }
  // O_NONBLOCK so that a FIFO put in the folder cannot hang the open; it is
  // refused below and the flag cleared for a regular file.
  int fd = ::openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  int e = errno;
  ::close(dir);
  if (fd < 0) return err(sys_error(e));
  File f(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return err(sys_error(errno));
  if (!S_ISREG(st.st_mode)) return err("not a regular file");
  // A hard link may name a file outside the folder.
  if (st.st_nlink != 1) return err("a file with more than one link");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return f;
}

Result<File> anonymous_file(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return File(fd);
  // Some file systems have no O_TMPFILE: a named file, unlinked at once.
  std::string templ = (folder / "tarvo-anon-XXXXXX").string();
  fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return err(sys_error(errno));
  ::unlink(templ.c_str());
  return File(fd);
}

}  // namespace tarvo::platform::files
