// A private CUPS scheduler for the printer tests, with queues whose socket
// device is a listener of the test that keeps every byte it receives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/network_spawn.h"

namespace tarvo::testing {

// Accepts connections on 127.0.0.1 and keeps what each one sent.
class CaptureListener {
 public:
  // sin_port stays 0, so the kernel picks a free loopback port, and getsockname reads it back into
  // port_. If any step fails, the constructor throws.
  CaptureListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("capture listener");
    port_ = ntohs(a.sin_port);
    // The thread starts only once the socket is listening and the port is known.
    thread_ = std::thread([this] { serve(); });
  }
  // Shutdown makes the blocked accept4 fail, so serve returns. The join comes before close, so the
  // thread never touches a closed descriptor.
  ~CaptureListener() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

  // The bytes of the next finished connection, waiting at most `limit`.
  std::optional<std::string> next_job(std::chrono::seconds limit = std::chrono::seconds(30)) {
    // If no job arrives within limit, wait_for's predicate stays false and the call returns
    // nullopt. Otherwise jobs come out oldest first.
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, limit, [&] { return !jobs_.empty(); })) return std::nullopt;
    auto job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    return job;
  }

 private:
  // Handles one connection at a time and reads until the peer closes or recv fails. A job is
  // queued only once its connection is over, so next_job always gets whole jobs. A failed accept4,
  // as after shutdown, ends the loop.
  void serve() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string bytes;
      char buf[65536];
      for (;;) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
      }
      ::close(c);
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(bytes));
      done_.notify_all();
    }
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::string> jobs_;
};

// stopped writes "State Stopped" instead of "State Idle", and is_default uses the DefaultPrinter
// tag instead of Printer.
struct Queue {
  std::string name;
  std::string device_uri;
  bool stopped = false;
  bool is_default = false;
};

// cupsd -f with every folder under a temporary one, listening only on a
// socket there; CUPS_SERVER points this process's clients at it.
class PrivateCupsd {
 public:
  // Returns the reason the tests should skip, or nullopt when root, cupsd and the socket backend
  // are all present.
  static std::optional<std::string> unavailable() {
    if (::geteuid() != 0) return "a private cupsd needs root";
    if (!std::filesystem::exists("/usr/sbin/cupsd")) return "cupsd is not installed (package cups-daemon)";
    if (!std::filesystem::exists("/usr/lib/cups/backend/socket")) return "the socket backend is missing (package cups)";
    return std::nullopt;
  }

  explicit PrivateCupsd(const std::vector<Queue>& queues) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-cups-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    // The backends run as lp and must reach the spool below.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    // The spool, temp, cache, state and ppd folders that cups-files.conf below points into.
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "ppd"})
      std::filesystem::create_directories(dir_ / sub);
    socket_ = (dir_ / "cups.sock").string();
    const std::string d = dir_.string();
    // cupsd listens only on the private socket and lets every client do every operation without
    // authentication.
    write("cupsd.conf",
          "Listen " + socket_ +
              "\nLogLevel warn\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\n"
              "DefaultAuthType None\nMaxJobs 0\nPreserveJobFiles No\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
    // Every folder cupsd writes to is under dir_, while programs and data come from the system
    // install.
    write("cups-files.conf", "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                                 "/spool/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nErrorLog " + d +
                                 "/error_log\nAccessLog " + d + "/access_log\nPageLog " + d +
                                 "/page_log\nFileDevice Yes\nPrintcap " + d +
                                 "/printcap\n"
                                 "SystemGroup root\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    std::string printers;
    for (const auto& q : queues) {
      const char* tag = q.is_default ? "DefaultPrinter" : "Printer";
      printers += std::string("<") + tag + " " + q.name + ">\nInfo " + q.name + "\nDeviceURI " + q.device_uri +
                  "\nState " + (q.stopped ? "Stopped" : "Idle") +
                  "\nType 4\nAccepting Yes\nShared No\n"
                  "JobSheets none none\nErrorPolicy abort-job\nOpPolicy default\n</" +
                  tag + ">\n";
    }
    write("printers.conf", printers);

    // The child asks for SIGKILL if this process dies, then runs cupsd in the foreground with both
    // files. It exits with 127 if exec fails.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
      ::_exit(127);
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    // Polls up to 200 times, 25 ms apart (about 5 s), for the socket to accept. It stops early if
    // cupsd has already exited, then throws with cupsd's error log.
    for (int i = 0; i < 200; ++i) {
      if (accepts()) return;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("cupsd did not start: " + log());
  }

  // Stops cupsd, clears CUPS_SERVER and removes the whole temporary folder, ignoring removal
  // errors.
  ~PrivateCupsd() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::unsetenv("CUPS_SERVER");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Returns an empty text when cupsd wrote no error log.
  std::string log() const {
    std::ifstream in(dir_ / "error_log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void write(const char* name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  // A successful connect is taken to mean cupsd is serving; snprintf cuts a path longer than
  // sun_path.
  bool accepts() const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  // The temporary root that holds every folder, file and the socket.
  std::filesystem::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace tarvo::testing
