// Sockets on Windows: Winsock 2, started once for the process. Every socket
// is made overlapped-capable (Asio may take it over) and not inherited by
// child processes. Waits use WSAPoll, a connect's time-out uses select (it
// reports a refused connect on every Windows version), the waker is a
// connected loopback TCP pair, and the PC's addresses come from
// GetAdaptersAddresses. Error codes are WSAGetLastError()'s, in the system
// category, and read as the system's own message.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include "platform/net.h"
#include "platform/windows/wide_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarvo::platform::net {

// resolve copies addresses into storage, and local_address and peer_address pass
// sizeof(SOCKADDR_STORAGE) as its room, so storage must hold the largest address Winsock can
// return.
static_assert(sizeof(SOCKADDR_STORAGE) <= sizeof(SocketAddress::storage));

namespace {

SOCKET sock(Handle h) { return static_cast<SOCKET>(h); }
// A failed creation maps to kInvalid, the same empty value that Socket::reset writes.
Handle handle_of(SOCKET s) { return s == INVALID_SOCKET ? kInvalid : static_cast<Handle>(s); }

// Winsock is started on first use and left running for the life of the
// process.
bool started() {
  // The lambda runs once, at the first call, under C++'s thread-safe static initialisation. A
  // failed WSAStartup is remembered and never retried, so every later call also returns false.
  static const bool ok = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

// Winsock codes go into the system category. That is the category is() matches and the one
// error_text formats through FormatMessageW.
std::error_code code(int e) { return {e, std::system_category()}; }
std::error_code last() { return code(::WSAGetLastError()); }
Error fail(int e) { return err(error_text(code(e))); }
Error fail_last() { return fail(::WSAGetLastError()); }

const sockaddr* sa(const SocketAddress& a) { return reinterpret_cast<const sockaddr*>(a.storage.data()); }
sockaddr* sa(SocketAddress& a) { return reinterpret_cast<sockaddr*>(a.storage.data()); }

// A new socket, overlapped-capable and not inherited.
SOCKET new_socket(int family, int type, int protocol) {
  // Without Winsock the caller sees WSANOTINITIALISED through WSAGetLastError, like any other
  // failed creation.
  if (!started()) {
    ::WSASetLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  return ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

bool set_blocking_mode(SOCKET s, bool nonblocking) {
  u_long mode = nonblocking ? 1 : 0;
  return ::ioctlsocket(s, FIONBIO, &mode) == 0;
}

int poll_ms(std::chrono::milliseconds timeout) {
  // A negative time-out becomes -1, which WSAPoll takes as waiting without limit. Longer waits are
  // capped at 0x7fffffff milliseconds, the most an int holds.
  if (timeout.count() < 0) return -1;
  return static_cast<int>(std::min<long long>(timeout.count(), 0x7fffffff));
}

// 1 ready, 0 not ready in time, -1 failed (the error in WSAGetLastError).
int poll_one(SOCKET s, SHORT events, std::chrono::milliseconds timeout) {
  WSAPOLLFD p{};
  p.fd = s;
  p.events = events;
  int r = ::WSAPoll(&p, 1, poll_ms(timeout));
  if (r < 0) return -1;
  return r > 0 ? 1 : 0;
}

// On success the byte count. On SOCKET_ERROR it is zero bytes plus the error, read at once before
// another call can overwrite WSAGetLastError.
Io io_of(int n) {
  if (n != SOCKET_ERROR) return Io{static_cast<std::size_t>(n), {}};
  return Io{0, last()};
}

// For dont_wait: Windows can't tell whether a socket is blocking, and a
// blocking send waits until all of its bytes are taken, so the socket is
// switched to non-blocking and stays so.
bool dont_wait_on(SOCKET s) { return set_blocking_mode(s, true); }

}  // namespace

// The handle is cleared even when it was already empty, so a second reset closes nothing.
void Socket::reset() {
  if (h_ != kInvalid) ::closesocket(sock(h_));
  h_ = kInvalid;
}

// AI_NUMERICSERV makes the port text a number, so no service lookup happens. Entries larger than
// storage are skipped, not cut, so the list can come back empty without an error.
Result<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port) {
  if (!started()) return fail(WSANOTINITIALISED);
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  ADDRINFOW* found = nullptr;
  const std::wstring name = win::to_wide_lossy(host);
  const std::wstring service = std::to_wstring(port);
  // GetAddrInfoW returns its error code rather than setting WSAGetLastError, so rc itself is
  // reported.
  if (int rc = ::GetAddrInfoW(name.c_str(), service.c_str(), &hints, &found); rc != 0) return fail(rc);
  std::vector<SocketAddress> out;
  for (ADDRINFOW* it = found; it; it = it->ai_next) {
    if (!it->ai_addr || it->ai_addrlen > sizeof(SocketAddress::storage)) continue;
    SocketAddress a;
    std::memcpy(a.storage.data(), it->ai_addr, it->ai_addrlen);
    a.length = static_cast<std::uint32_t>(it->ai_addrlen);
    out.push_back(a);
  }
  ::FreeAddrInfoW(found);
  return out;
}

std::error_code last_error() { return last(); }

namespace {
// Only system-category codes match, so an error from another category with the same number is not
// taken for a Winsock code.
bool is(const std::error_code& e, std::initializer_list<int> values) {
  if (e.category() != std::system_category()) return false;
  return std::find(values.begin(), values.end(), e.value()) != values.end();
}
}  // namespace

bool would_block(const std::error_code& e) { return is(e, {WSAEWOULDBLOCK}); }
bool timed_out(const std::error_code& e) { return is(e, {WSAETIMEDOUT}); }
bool refused(const std::error_code& e) { return is(e, {WSAECONNREFUSED}); }
// A reset by the peer and a connection aborted on this side both count as reset.
bool reset(const std::error_code& e) { return is(e, {WSAECONNRESET, WSAECONNABORTED}); }
std::error_code timeout_error() { return code(WSAETIMEDOUT); }
// Reported as WSAECONNRESET, so reset() is true for it.
std::error_code broken_pipe_error() { return code(WSAECONNRESET); }

// The message comes in the system's default language (language 0). The line break and blanks
// FormatMessageW appends are cut. When no message exists the text is "error " followed by the
// number.
std::string error_text(const std::error_code& e) {
  if (e.category() != std::system_category()) return e.message();
  wchar_t* text = nullptr;
  DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(e.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || !text) return "error " + std::to_string(e.value());
  std::string out = win::from_wide_lossy(std::wstring_view(text, n));
  ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

// The socket is made non-blocking so that connect returns at once. select then waits up to
// timeout, and the socket goes back to blocking unless options.nonblocking is set. Each failure
// goes through failed, which also stores the code in *failure when that is given.
Result<Socket> connect(const SocketAddress& to, std::chrono::milliseconds timeout, ConnectOptions options,
                       std::error_code* failure) {
  auto failed = [&](int e) -> Result<Socket> {
    if (failure) *failure = code(e);
    return fail(e);
  };
  Socket s(handle_of(new_socket(sa(to)->sa_family, SOCK_STREAM, IPPROTO_TCP)));
  if (!s.valid()) return failed(::WSAGetLastError());
  const SOCKET h = sock(s.handle());
  if (!set_blocking_mode(h, true)) return failed(::WSAGetLastError());
  if (::connect(h, sa(to), static_cast<int>(to.length)) == SOCKET_ERROR) {
    const int e = ::WSAGetLastError();
    // WSAEWOULDBLOCK is the usual answer of a non-blocking connect that is still under way, not a
    // failure.
    if (e != WSAEWOULDBLOCK && e != WSAEINPROGRESS) return failed(e);
    // select, not WSAPoll: older WSAPoll never reports a refused connect.
    fd_set writable, failed_set;
    FD_ZERO(&writable);
    FD_ZERO(&failed_set);
    FD_SET(h, &writable);
    FD_SET(h, &failed_set);
    // For example, 2500 ms becomes tv_sec 2 and tv_usec 500000. A negative time-out passes a null
    // timeval, so select waits without limit.
    const long long ms = std::max<long long>(0, timeout.count());
    timeval tv{};
    tv.tv_sec = static_cast<long>(ms / 1000);
    tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
    // Winsock ignores select's first argument. The writable set signals a finished connect and the
    // except set signals a failed one.
    int r = ::select(0, nullptr, &writable, &failed_set, timeout.count() < 0 ? nullptr : &tv);
    if (r == SOCKET_ERROR) return failed(::WSAGetLastError());
    // Neither set was signalled in time, so this is reported as WSAETIMEDOUT.
    if (r == 0) return failed(WSAETIMEDOUT);
    int so_error = 0;
    int len = sizeof so_error;
    if (::getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0)
      return failed(::WSAGetLastError());
    // SO_ERROR carries the reason the connect failed, such as a refusal. It wins over the plain
    // WSAECONNREFUSED below, which is used only when the except set fired without a stored error.
    if (so_error) return failed(so_error);
    if (FD_ISSET(h, &failed_set)) return failed(WSAECONNREFUSED);
  }
  if (!options.nonblocking && !set_blocking_mode(h, false)) return failed(::WSAGetLastError());
  // TCP_NODELAY is asked for, but a failure to set it is ignored.
  if (options.nodelay) {
    BOOL one = TRUE;
    ::setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  }
  return s;
}

// A loopback port numbered by the system is bound and listened on only to learn its number.
// HeldPort receives an empty Socket and the port, so s is not handed on.
Result<HeldPort> hold_loopback_port() {
  TRY(s, listen(loopback(0), ListenOptions{1, false, false}));
  TRY(bound, local_address(s.handle()));
  return HeldPort{Socket(), bound.port()};
}

Result<Socket> listen(const SocketAddress& at, ListenOptions options, bool* address_in_use) {
  if (address_in_use) *address_in_use = false;
  Socket s(handle_of(new_socket(sa(at)->sa_family, SOCK_STREAM, IPPROTO_TCP)));
  if (!s.valid()) return fail_last();
  const SOCKET h = sock(s.handle());
  // Windows binds a port whose old connections linger by itself; what it
  // needs is the opposite: no other socket may bind the port while this one
  // holds it (SO_REUSEADDR would allow exactly that).
  BOOL one = TRUE;
  ::setsockopt(h, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  // bind and listen share one check. The code of whichever fails first is reported, and listen is
  // not tried after a failed bind.
  if (::bind(h, sa(at), static_cast<int>(at.length)) == SOCKET_ERROR || ::listen(h, options.backlog) == SOCKET_ERROR) {
    const int e = ::WSAGetLastError();
    // Both codes are treated as another socket holding the address.
    if (address_in_use) *address_in_use = e == WSAEADDRINUSE || e == WSAEACCES;
    return fail(e);
  }
  // Non-blocking mode is applied only after listen has succeeded.
  if (options.nonblocking && !set_blocking_mode(h, true)) return fail_last();
  return s;
}

// When nothing is waiting on a non-blocking listener, the error text is empty and *would_block is
// set. A caller that passes no flag cannot tell this case from a real failure.
Result<Socket> accept(const Socket& listener, bool* would_block) {
  if (would_block) *would_block = false;
  SOCKET s = ::accept(sock(listener.handle()), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    const int e = ::WSAGetLastError();
    if (e == WSAEWOULDBLOCK) {
      if (would_block) *would_block = true;
      return err("");
    }
    return fail(e);
  }
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // An accepted socket takes the listener's non-blocking mode; a connection
  // starts blocking, as it does elsewhere.
  set_blocking_mode(s, false);
  // The new socket keeps Winsock's default inheritance until SetHandleInformation clears it. That
  // is why accepted sockets are handled apart from new_socket.
  return Socket(handle_of(s));
}

// len starts at the full storage size and comes back as the real size, for example 16 for an IPv4
// sockaddr_in.
Result<SocketAddress> local_address(Handle h) {
  SocketAddress a;
  int len = sizeof(SOCKADDR_STORAGE);
  if (::getsockname(sock(h), sa(a), &len) != 0) return fail_last();
  a.length = static_cast<std::uint32_t>(len);
  return a;
}

Result<SocketAddress> peer_address(Handle h) {
  SocketAddress a;
  int len = sizeof(SOCKADDR_STORAGE);
  if (::getpeername(sock(h), sa(a), &len) != 0) return fail_last();
  a.length = static_cast<std::uint32_t>(len);
  return a;
}

// on true makes the socket non-blocking; false makes it blocking again.
Result<void> set_nonblocking(Handle h, bool on) {
  if (!set_blocking_mode(sock(h), on)) return fail_last();
  return {};
}

Result<void> set_nodelay(Handle h, bool on) {
  BOOL value = on ? TRUE : FALSE;
  if (::setsockopt(sock(h), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value), sizeof value) != 0)
    return fail_last();
  return {};
}

namespace {
Result<void> set_time_option(Handle h, int option, std::chrono::milliseconds t) {
  // Clamped to 0 through 0xffffffff milliseconds. A negative time becomes 0, which Winsock reads
  // as no time-out at all.
  DWORD ms = static_cast<DWORD>(std::clamp<long long>(t.count(), 0, 0xffffffffLL));
  if (::setsockopt(sock(h), SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) != 0) return fail_last();
  return {};
}
}  // namespace

Result<void> set_receive_timeout(Handle h, std::chrono::milliseconds t) { return set_time_option(h, SO_RCVTIMEO, t); }
Result<void> set_send_timeout(Handle h, std::chrono::milliseconds t) { return set_time_option(h, SO_SNDTIMEO, t); }

// WSADuplicateSocketW for this process's own id fills the protocol info. WSASocketW then opens a
// second, non-inherited socket on the same connection, and each socket must be closed on its own.
Result<Socket> duplicate(Handle h) {
  WSAPROTOCOL_INFOW info{};
  if (::WSADuplicateSocketW(sock(h), ::GetCurrentProcessId(), &info) != 0) return fail_last();
  SOCKET s = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail_last();
  return Socket(handle_of(s));
}

// Shutdown::send maps to SD_SEND; every other value shuts both directions.
void shutdown(Handle h, Shutdown how) { (void)::shutdown(sock(h), how == Shutdown::send ? SD_SEND : SD_BOTH); }

// Up to 16 entries are built on the stack, more in a vector. An entry asking for neither direction
// gets no events. The result is WSAPoll's count of entries with any event.
Result<int> poll(std::span<PollEntry> entries, std::chrono::milliseconds timeout) {
  constexpr std::size_t kOnStack = 16;
  WSAPOLLFD stack[kOnStack];
  std::vector<WSAPOLLFD> heap;
  WSAPOLLFD* fds = stack;
  if (entries.size() > kOnStack) {
    heap.resize(entries.size());
    fds = heap.data();
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i] = WSAPOLLFD{};
    fds[i].fd = sock(entries[i].handle);
    if (entries[i].want_read) fds[i].events |= POLLRDNORM;
    if (entries[i].want_write) fds[i].events |= POLLWRNORM;
  }
  int r = ::WSAPoll(fds, static_cast<ULONG>(entries.size()), poll_ms(timeout));
  if (r == SOCKET_ERROR) return fail_last();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SHORT got = fds[i].revents;
    // An error, hang-up or invalid handle marks whichever direction was asked for as ready. The
    // caller's next recv or send then reports the actual failure instead of waiting.
    const bool broken = got & (POLLERR | POLLHUP | POLLNVAL);
    entries[i].readable = entries[i].want_read && ((got & POLLRDNORM) || broken);
    entries[i].writable = entries[i].want_write && ((got & POLLWRNORM) || broken);
  }
  return r;
}

Result<bool> wait_readable(Handle h, std::chrono::milliseconds timeout) {
  int r = poll_one(sock(h), POLLRDNORM, timeout);
  if (r < 0) return fail_last();
  return r > 0;
}

Result<bool> wait_writable(Handle h, std::chrono::milliseconds timeout) {
  int r = poll_one(sock(h), POLLWRNORM, timeout);
  if (r < 0) return fail_last();
  return r > 0;
}

Io recv(Handle h, void* data, std::size_t size, bool dont_wait) {
  // dont_wait_on leaves the socket non-blocking, so later calls without dont_wait on this handle
  // also return at once.
  if (dont_wait && !dont_wait_on(sock(h))) return Io{0, last()};
  // recv takes an int length, so a larger request reads at most 0x7fffffff bytes. An orderly close
  // by the peer gives zero bytes with no error.
  const int n = static_cast<int>(std::min<std::size_t>(size, 0x7fffffff));
  return io_of(::recv(sock(h), static_cast<char*>(data), n, 0));
}

Io send(Handle h, const void* data, std::size_t size, bool dont_wait) {
  if (dont_wait && !dont_wait_on(sock(h))) return Io{0, last()};
  const int n = static_cast<int>(std::min<std::size_t>(size, 0x7fffffff));
  return io_of(::send(sock(h), static_cast<const char*>(data), n, 0));
}

Io send_buffers(Handle h, std::span<const ConstBuffer> buffers, bool dont_wait) {
  if (dont_wait && !dont_wait_on(sock(h))) return Io{0, last()};
  // Up to 64 buffers are built on the stack, more in a vector, and WSASend gathers all of them in
  // one call. Each length is capped at 0x7fffffff, and the result may be a partial send.
  constexpr std::size_t kOnStack = 64;
  WSABUF stack[kOnStack];
  std::vector<WSABUF> heap;
  WSABUF* bufs = stack;
  if (buffers.size() > kOnStack) {
    heap.resize(buffers.size());
    bufs = heap.data();
  }
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    bufs[i].buf = static_cast<CHAR*>(const_cast<void*>(buffers[i].data));
    bufs[i].len = static_cast<ULONG>(std::min<std::size_t>(buffers[i].size, 0x7fffffff));
  }
  DWORD sent = 0;
  if (::WSASend(sock(h), bufs, static_cast<DWORD>(buffers.size()), &sent, 0, nullptr, nullptr) == SOCKET_ERROR)
    return Io{0, last()};
  return Io{sent, {}};
}

Io send_file(Handle out, files::File::Handle in, std::uint64_t& offset, std::size_t count) {
  // Read at the offset, then send what was read; what the socket did not
  // take is read again on the next call.
  constexpr std::size_t kPiece = 64 * 1024;
  auto piece = std::make_unique<char[]>(kPiece);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // At most 64 KiB per call. For example, offset 100000 with count 200000 reads 65536 bytes at
  // 100000, and if the socket takes them all, offset becomes 165536.
  const DWORD want = static_cast<DWORD>(std::min(count, kPiece));
  if (!::ReadFile(reinterpret_cast<HANDLE>(in), piece.get(), want, &got, &at)) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_HANDLE_EOF) return Io{0, code(static_cast<int>(e))};
  }
  // End of file, or an empty read, gives zero bytes and no error, which tells the caller to stop.
  if (got == 0) return Io{0, {}};
  // The send is called with dont_wait false, but a socket already switched to non-blocking can
  // still take only part. offset then advances by that part alone.
  Io io = send(out, piece.get(), got, false);
  if (!io.failed()) offset += io.bytes;
  return io;
}

// Finds the local address the system would use to reach target. It returns nullopt on an empty
// target or on any failure along the way.
std::optional<SocketAddress> source_address_for(const SocketAddress& target) {
  if (target.length == 0) return std::nullopt;
  const int family = sa(target)->sa_family;
  Socket s(handle_of(new_socket(family, SOCK_DGRAM, IPPROTO_UDP)));
  if (!s.valid()) return std::nullopt;
  // Only an IPv4 socket is bound first, to any address and port 0.
  if (family == AF_INET) {
    SocketAddress any = any_ipv4(0);
    if (::bind(sock(s.handle()), sa(any), static_cast<int>(any.length)) != 0) return std::nullopt;
  }
  // A datagram socket's connect sends nothing; it only picks the route.
  if (::connect(sock(s.handle()), sa(target), static_cast<int>(target.length)) != 0) return std::nullopt;
  auto local = local_address(s.handle());
  if (!local) return std::nullopt;
  return *local;
}

Result<Waker> Waker::make() {
  // A connected pair over the loopback interface: a byte written to one end
  // makes the other readable.
  TRY(listener, listen(loopback(0), ListenOptions{1, false, false}));
  TRY(bound, local_address(listener.handle()));
  TRY(writer, connect(loopback(bound.port()), std::chrono::seconds(5), ConnectOptions{true, true}));
  TRY(reader, accept(listener));
  // The reader is non-blocking so that drain's recv loop stops with WSAEWOULDBLOCK once the pair
  // is empty instead of waiting.
  if (!set_blocking_mode(sock(reader.handle()), true)) return fail_last();
  Waker w;
  w.read_ = reader.release();
  w.write_ = writer.release();
  return w;
}

// The source is left with kInvalid on both ends, so its destructor closes nothing.
Waker::Waker(Waker&& o) noexcept : read_(o.read_), write_(o.write_) {
  o.read_ = kInvalid;
  o.write_ = kInvalid;
}

// This object's own sockets are closed before the other's are taken.
Waker& Waker::operator=(Waker&& o) noexcept {
  if (this != &o) {
    if (read_ != kInvalid) ::closesocket(sock(read_));
    if (write_ != kInvalid) ::closesocket(sock(write_));
    read_ = o.read_;
    write_ = o.write_;
    o.read_ = kInvalid;
    o.write_ = kInvalid;
  }
  return *this;
}

Waker::~Waker() {
  if (read_ != kInvalid) ::closesocket(sock(read_));
  if (write_ != kInvalid) ::closesocket(sock(write_));
}

// The read end is the one to poll for readability; a wake makes it readable.
Handle Waker::handle() const { return read_; }

// Errors are ignored.
void Waker::wake() {
  // Non-blocking: when the pair's buffer is full the reader is awake anyway.
  const char one = 1;
  (void)::send(sock(write_ != kInvalid ? write_ : read_), &one, 1, 0);
}

// Reads until recv returns 0 or fails, which happens once the non-blocking reader is empty.
// Several wakes therefore collapse into a single readable event.
void Waker::drain() {
  char scratch[256];
  while (::recv(sock(read_), scratch, sizeof scratch, 0) > 0) {
  }
}

std::vector<LocalAddress> local_ipv4_addresses(bool include_down) {
  std::vector<LocalAddress> out;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // The buffer starts at 16 KiB. On ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses writes the size it
  // needs into size, and the call is retried with that, at most four tries in all.
  ULONG size = 16 * 1024;
  std::unique_ptr<char[]> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; tries < 4 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
    buffer = std::make_unique<char[]>(size);
    rc = ::GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  // Any failure gives an empty list rather than an error.
  if (rc != NO_ERROR) return out;
  for (auto* it = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); it; it = it->Next) {
    // The loopback adapter is skipped, and so are adapters that are not up, unless include_down is
    // set.
    if (it->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    if (!include_down && it->OperStatus != IfOperStatusUp) continue;
    for (auto* u = it->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* a = u->Address.lpSockaddr;
      if (!a || a->sa_family != AF_INET) continue;
      auto in = reinterpret_cast<const sockaddr_in*>(a)->sin_addr;
      if ((ntohl(in.s_addr) >> 24) == 127) continue;
      char text[INET_ADDRSTRLEN] = {0};
      if (!::inet_ntop(AF_INET, &in, text, sizeof text)) continue;
      LocalAddress entry;
      entry.interface_name = it->FriendlyName ? win::from_wide_lossy(it->FriendlyName) : std::string();
      entry.address = text;
      entry.prefix = u->OnLinkPrefixLength;
      out.push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace tarvo::platform::net
