#include "host/tunnel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "host/gateway.h"
#include "host/host.h"
#include "lib/bridge.h"
#include "platform/paths.h"
#include "util/utf8.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(kWhiteSpace);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(kWhiteSpace) - b + 1));
}

// A line of the client's output longer than this keeps only its beginning;
// the client is an outside program and must not make the program's memory
// grow without bound.
constexpr std::size_t kMaxLineBytes = 16 * 1024;

constexpr const char* kRegistered = "Registered tunnel connection";
constexpr const char* kErrorMark = " ERR ";

bool executable_file(const fs::path& p) {
  std::error_code ec;
  return fs::status(p, ec).type() == fs::file_type::regular && access(p.c_str(), X_OK) == 0;
}

// Ends a client and waits for it; its handles close when it is dropped.
void end_client(platform::Child& child) {
  (void)child.kill();
  child.wait();
}

platform::ProcessSpec tunnel_command(const fs::path& client, const TunnelRequest& request) {
  platform::ProcessSpec spec;
  spec.program = client;
  spec.arg("tunnel").arg("--no-autoupdate");
  if (request.kind == TunnelKind::named && request.named) {
    // The token travels only in the client's environment: a command line
    // can be read by every user of the PC.
    spec.arg("run").env("TUNNEL_TOKEN", request.named->token);
  } else {
    // An inherited token would turn the quick tunnel into someone's named one.
    spec.arg("--url").arg("http://127.0.0.1:" + std::to_string(kGatewayPort)).env_remove("TUNNEL_TOKEN");
  }
  spec.out = platform::Stdio::null;
  spec.err = platform::Stdio::piped;
  return spec;
}

// Closes a descriptor when dropped.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

Result<NamedTunnel> parse_named_tunnel(const json& value) {
  TRY(fields, bridge::record_fields(value, "struct NamedTunnel", {"token", "hostname"}));
  TRY(token, bridge::required_text(fields[0], "token"));
  TRY(hostname, bridge::required_text(fields[1], "hostname"));
  return NamedTunnel{std::move(token), std::move(hostname)};
}

std::string quick_tunnel_domain() {
  const char* v = std::getenv("TARVO_QUICK_TUNNEL_DOMAIN");
  return v && *v ? std::string(v) : std::string(kQuickTunnelDomain);
}

CloudflaredSearch cloudflared_search(const HostContext& context) {
  CloudflaredSearch where;
  if (auto exe = platform::current_exe()) where.exe_dir = exe->parent_path();
  where.resource_dirs = context.resource_dirs;
  where.program_dirs = {"/opt/cloudflared", "/usr/local/lib/cloudflared"};
  if (const char* path = std::getenv("PATH")) where.path = path;
  return where;
}

std::optional<fs::path> find_cloudflared(const CloudflaredSearch& where) {
  std::vector<fs::path> candidates;
  if (where.exe_dir) candidates.push_back(*where.exe_dir / kCloudflaredName);
  for (const auto& dir : where.resource_dirs) candidates.push_back(dir / kCloudflaredName);
  for (const auto& dir : where.program_dirs) candidates.push_back(dir / kCloudflaredName);
  std::string_view rest = where.path;
  while (true) {
    auto colon = rest.find(':');
    fs::path dir(std::string(rest.substr(0, colon)));
    if (!dir.empty() && dir.is_absolute()) candidates.push_back(dir / kCloudflaredName);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  for (const auto& c : candidates)
    if (executable_file(c)) return c;
  return std::nullopt;
}

std::optional<std::string> quick_tunnel_address(std::string_view line, std::string_view quick_domain) {
  constexpr std::string_view scheme = "https://";
  auto start = line.find(scheme);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view address = line.substr(start);
  address = address.substr(0, address.find_first_of(std::string(kWhiteSpace) + "|"));
  const std::string suffix = "." + std::string(quick_domain);
  if (address.size() <= scheme.size() + suffix.size() || !address.ends_with(suffix)) return std::nullopt;
  return std::string(address);
}

void report_cloudflared_missing(Host& host, platform::Shell& shell, std::uint64_t generation) {
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    if (host.generation != generation) return;
    status_set_error(host.status, "cloudflared_missing", std::nullopt);
    copy = host.status;
  }
  emit_host_status(shell, copy);
}

void report_tunnel_failed(Host& host, platform::Shell& shell, std::uint64_t generation, std::string error) {
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    if (host.generation != generation) return;
    status_set_error(host.status, "tunnel_failed", std::move(error));
    copy = host.status;
  }
  emit_host_status(shell, copy);
}

bool attach_tunnel(Host& host, platform::Shell& shell, std::uint64_t generation, platform::Child& child,
                   const TunnelRequest& request) {
  const bool named = request.kind == TunnelKind::named && request.named;
  std::optional<platform::Child> previous;
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    if (host.generation != generation) return false;
    previous = std::exchange(host.tunnel, std::move(child));
    host.status.mode = named ? "named" : "quick";
    if (named) host.status.public_url = "https://" + trim(request.named->hostname);
    else host.status.public_url.reset();
    copy = host.status;
  }
  if (previous) end_client(*previous);
  emit_host_status(shell, copy);
  return true;
}

void tunnel_watch(Host& host, platform::Shell& shell, std::uint64_t generation, int output,
                  std::string_view quick_domain) {
  OwnedFd fd(output);
  bool registered = false;
  std::optional<std::string> last_error;

  auto on_line = [&](std::string_view bytes) {
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
    const std::string line = utf8_lossy(bytes);
    auto address = quick_tunnel_address(line, quick_domain);
    const bool registration = line.find(kRegistered) != std::string::npos;
    if (registration) registered = true;
    if (address || registration) {
      HostStatus copy;
      bool current = false;
      {
        std::lock_guard lock(host.mutex);
        if (host.generation == generation) {
          current = true;
          if (address) host.status.public_url = *address;
          if (host.status.phase == HostPhase::starting && host.status.public_url && registered)
            host.status.phase = HostPhase::online;
          copy = host.status;
        }
      }
      if (current) emit_host_status(shell, copy);
    }
    if (line.find(kErrorMark) != std::string::npos) last_error = trim(line);
  };

  // Line by line until the end of the output or a read error.
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      auto newline = chunk.find('\n');
      std::string_view piece = chunk.substr(0, newline);
      if (pending.size() < kMaxLineBytes) pending.append(piece.substr(0, kMaxLineBytes - pending.size()));
      if (newline == std::string_view::npos) break;
      on_line(pending);
      pending.clear();
      chunk.remove_prefix(newline + 1);
    }
  }
  if (!pending.empty()) on_line(pending);
  fd.reset();

  // The client is done publishing: end it (it may have closed its output and
  // still be running) and wait for it before telling the pages.
  std::optional<platform::Child> client;
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    if (host.generation != generation) return;  // the reset has ended and waited for it
    const HostPhase phase = host.status.phase;
    client = std::move(host.tunnel);
    host.tunnel.reset();
    host.status.public_url.reset();
    status_set_error(host.status, phase == HostPhase::online ? "tunnel_exited" : "tunnel_failed",
                     std::move(last_error));
    copy = host.status;
  }
  if (client) end_client(*client);
  emit_host_status(shell, copy);
}

void run_tunnel(Host& host, platform::Shell& shell, const HostContext& context, std::uint64_t generation,
                const TunnelRequest& request) {
  if (request.kind == TunnelKind::none) return;
  const std::string quick_domain = quick_tunnel_domain();
  auto client = find_cloudflared(cloudflared_search(context));
  if (!client) return report_cloudflared_missing(host, shell, generation);

  auto child = spawn_in_job(tunnel_command(*client, request));
  if (!child) return report_tunnel_failed(host, shell, generation, child.error());

  // The watch reads its own copy of the output, so a reset that ends the
  // client and closes its handles never closes a descriptor still being read.
  int output = fcntl(child->stderr_fd(), F_DUPFD_CLOEXEC, 0);
  if (output < 0) {
    const int e = errno;
    end_client(*child);
    return report_tunnel_failed(host, shell, generation, std::system_category().message(e));
  }
  child->close_stderr();

  if (!attach_tunnel(host, shell, generation, *child, request)) {
    ::close(output);
    end_client(*child);
    return;
  }
  tunnel_watch(host, shell, generation, output, quick_domain);
}

}  // namespace tarvo
