/*
 * Finds, starts and watches the tunnel client for the start thread. run_tunnel looks the client up
 * through cloudflared_search and find_cloudflared, spawns it from tunnel_command, hands the child
 * to the host in attach_tunnel, and then tunnel_watch reads its error output line by line until it
 * ends. Every write into the host happens under host.mutex after comparing the host's generation
 * with the start's own, so a stale start changes nothing. host-status is emitted from a copy of
 * the status taken under the lock, once the lock is released.
 */
#include "host/tunnel.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/gateway.h"
#include "host/host.h"
#include "lib/bridge.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system.h"
#include "util/utf8.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

// Strips the characters of kWhiteSpace from both ends; a string made only of them gives an empty
// string.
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
// The mark needs a space on each side, so ERR inside a longer word does not make a line an error
// line.
constexpr const char* kErrorMark = " ERR ";

// Ends a client and waits for it; its handles close when it is dropped.
void end_client(platform::Child& child) {
  (void)child.kill();
  child.wait();
}

// Standard output is discarded and only the error output is piped, since that is the stream
// tunnel_watch reads.
platform::ProcessSpec tunnel_command(const fs::path& client, const TunnelRequest& request) {
  platform::ProcessSpec spec;
  spec.program = client;
  spec.arg("tunnel").arg("--no-autoupdate");
  // A named request that carries no NamedTunnel falls back to a quick tunnel.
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

}  // namespace

// TRY returns the first failure: the record's shape first, then the token, then the hostname, each
// as required text.
Result<NamedTunnel> parse_named_tunnel(const json& value) {
  TRY(fields, bridge::record_fields(value, "struct NamedTunnel", {"token", "hostname"}));
  TRY(token, bridge::required_text(fields[0], "token"));
  TRY(hostname, bridge::required_text(fields[1], "hostname"));
  return NamedTunnel{std::move(token), std::move(hostname)};
}

std::string quick_tunnel_domain() {
  const char* v = std::getenv("TARVO_QUICK_TUNNEL_DOMAIN");
  // An empty variable counts as unset, so the built-in domain is used.
  return v && *v ? std::string(v) : std::string(kQuickTunnelDomain);
}

CloudflaredSearch cloudflared_search(const HostContext& context) {
  CloudflaredSearch where;
  // When the executable's path is unknown, exe_dir stays empty and that folder is left out of the
  // search.
  if (auto exe = platform::current_exe()) where.exe_dir = exe->parent_path();
  where.resource_dirs = context.resource_dirs;
  // A ':' separator marks the Unix-like platforms; any other separator means the Windows
  // program-files variables are read.
  if (platform::path_list_separator() == ':') {
    where.program_dirs = {"/opt/cloudflared", "/usr/local/lib/cloudflared"};
  } else {
    // Where its installer puts it on Windows.
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"})
      if (const char* dir = std::getenv(variable); dir && *dir)
        where.program_dirs.push_back(fs::path(dir) / "cloudflared");
  }
  // An unset PATH leaves `path` empty, which adds no folders to the search.
  if (const char* path = std::getenv("PATH")) where.path = path;
  return where;
}

std::optional<fs::path> find_cloudflared(const CloudflaredSearch& where) {
  const std::string name = platform::executable_name(kCloudflaredName);
  std::vector<fs::path> candidates;
  if (where.exe_dir) candidates.push_back(*where.exe_dir / name);
  for (const auto& dir : where.resource_dirs) candidates.push_back(dir / name);
  for (const auto& dir : where.program_dirs) candidates.push_back(dir / name);
  std::string_view rest = where.path;
  const char separator = platform::path_list_separator();
  // Splits `path` on the separator: for "/usr/bin::bin" it adds /usr/bin and skips the empty and
  // the relative entry; an empty `path` gives one empty entry and stops.
  while (true) {
    auto colon = rest.find(separator);
    fs::path dir(std::string(rest.substr(0, colon)));
    if (!dir.empty() && dir.is_absolute()) candidates.push_back(dir / name);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // Candidates keep the search order, so the first executable one wins even when a later folder
  // also holds the client.
  for (const auto& c : candidates)
    if (platform::is_executable_file(c)) return c;
  return std::nullopt;
}

std::optional<std::string> quick_tunnel_address(std::string_view line, std::string_view quick_domain) {
  constexpr std::string_view scheme = "https://";
  auto start = line.find(scheme);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view address = line.substr(start);
  // The address stops at the first white space or '|', so table borders and padding around it on
  // the line are left out.
  address = address.substr(0, address.find_first_of(std::string(kWhiteSpace) + "|"));
  const std::string suffix = "." + std::string(quick_domain);
  // At least one character must lie between the scheme and the dotted suffix, so an address made
  // of the scheme and the domain alone is rejected.
  if (address.size() <= scheme.size() + suffix.size() || !address.ends_with(suffix)) return std::nullopt;
  return std::string(address);
}

void report_cloudflared_missing(Host& host, platform::Shell& shell, std::uint64_t generation) {
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    // A stale generation drops the report; the copy is emitted after the lock is released.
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
    // The previous client is taken out under the lock but ended only after it is released, since
    // ending waits for the process.
    previous = std::exchange(host.tunnel, std::move(child));
    host.status.mode = named ? "named" : "quick";
    // The page's hostname is trimmed of surrounding white space before it becomes the public
    // address.
    if (named) host.status.public_url = "https://" + trim(request.named->hostname);
    else host.status.public_url.reset();
    copy = host.status;
  }
  if (previous) end_client(*previous);
  emit_host_status(shell, copy);
  return true;
}

void tunnel_watch(Host& host, platform::Shell& shell, std::uint64_t generation, platform::Pipe output,
                  std::string_view quick_domain) {
  bool registered = false;
  std::optional<std::string> last_error;

  auto on_line = [&](std::string_view bytes) {
    // Lines may end in CRLF; the CR is dropped before matching.
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
    const std::string line = utf8_lossy(bytes);
    auto address = quick_tunnel_address(line, quick_domain);
    const bool registration = line.find(kRegistered) != std::string::npos;
    // Registration is remembered across lines, so a quick tunnel's address and registration may
    // arrive in either order; a named tunnel already has its publicUrl from attach_tunnel, so
    // registration alone brings it online.
    if (registration) registered = true;
    if (address || registration) {
      HostStatus copy;
      bool current = false;
      {
        std::lock_guard lock(host.mutex);
        if (host.generation == generation) {
          current = true;
          if (address) host.status.public_url = *address;
          // Only a status still in phase starting moves to online, so an error set earlier is not
          // overwritten.
          if (host.status.phase == HostPhase::starting && host.status.public_url && registered)
            host.status.phase = HostPhase::online;
          copy = host.status;
        }
      }
      if (current) emit_host_status(shell, copy);
    }
    // Only the last error line is kept; it becomes the detail of the error reported when the
    // output ends.
    if (line.find(kErrorMark) != std::string::npos) last_error = trim(line);
  };

  // Line by line until the end of the output or a read error.
  std::string pending;
  char buffer[4096];
  for (;;) {
    auto n = output.read(buffer, sizeof buffer);
    // A failed read and the end of the output both end the loop.
    if (!n || *n == 0) break;
    std::string_view chunk(buffer, *n);
    while (!chunk.empty()) {
      auto newline = chunk.find('\n');
      std::string_view piece = chunk.substr(0, newline);
      // A line longer than kMaxLineBytes keeps only its first 16 KiB and the rest up to its
      // newline is dropped: a 20 KiB line reaches on_line as 16 KiB.
      if (pending.size() < kMaxLineBytes) pending.append(piece.substr(0, kMaxLineBytes - pending.size()));
      if (newline == std::string_view::npos) break;
      on_line(pending);
      pending.clear();
      chunk.remove_prefix(newline + 1);
    }
  }
  // Output that ends without a newline still yields its last line.
  if (!pending.empty()) on_line(pending);
  output.close();

  // The client is done publishing: end it (it may have closed its output and
  // still be running) and wait for it before telling the pages.
  std::optional<platform::Child> client;
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    if (host.generation != generation) return;  // the reset has ended and waited for it
    const HostPhase phase = host.status.phase;
    client = std::move(host.tunnel);
    // An optional that is moved from stays engaged, holding a moved-from child, so this reset is
    // what leaves the host with no tunnel.
    host.tunnel.reset();
    host.status.public_url.reset();
    // An end after the phase reached online is reported as tunnel_exited; before that the tunnel
    // never came up, so it is tunnel_failed.
    status_set_error(host.status, phase == HostPhase::online ? "tunnel_exited" : "tunnel_failed",
                     std::move(last_error));
    copy = host.status;
  }
  // Ended after the lock is released since this waits for the process; the status is emitted only
  // once the client is gone.
  if (client) end_client(*client);
  emit_host_status(shell, copy);
}

void run_tunnel(Host& host, platform::Shell& shell, const HostContext& context, std::uint64_t generation,
                const TunnelRequest& request) {
  if (request.kind == TunnelKind::none) return;
  const std::string quick_domain = quick_tunnel_domain();
  auto client = find_cloudflared(cloudflared_search(context));
  if (!client) return report_cloudflared_missing(host, shell, generation);

  // The client runs through spawn_in_job like the supervisor's children; a spawn failure's text
  // becomes the tunnel_failed detail.
  auto child = spawn_in_job(tunnel_command(*client, request));
  if (!child) return report_tunnel_failed(host, shell, generation, child.error());

  // The watch owns the output, taken out of the child, so a reset that ends
  // the client and drops it never closes a stream still being read.
  platform::Pipe output = child->take_stderr();

  // For a stale start the host never took the child, so the pipe is closed and the client ended
  // here.
  if (!attach_tunnel(host, shell, generation, *child, request)) {
    output.close();
    end_client(*child);
    return;
  }
  tunnel_watch(host, shell, generation, std::move(output), quick_domain);
}

}  // namespace tarvo
