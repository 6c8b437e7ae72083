#include "platform/windows/single_instance.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"
#include "util/json.h"

namespace tarvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A hand-over line longer than this is refused.
constexpr std::size_t kMaxMessage = 256 * 1024;
// A connection that has not sent its line (or been answered) by then is dropped.
constexpr DWORD kConnectionMs = 10000;
// How long the running copy lets a later one read the answer.
constexpr DWORD kAnswerReadMs = 2000;
// A later copy that finds the mutex but no pipe retries this long: the
// running copy creates its pipe right after its mutex.
constexpr std::chrono::milliseconds kPipeAppearWait{500};

constexpr UINT kHandOverMessage = WM_APP + 1;
const wchar_t kWindowClass[] = L"TarvoSingleInstanceHandOver";

void warn(const std::string& text) { std::fprintf(stderr, "single instance: %s\n", text.c_str()); }

using Handle = win::OwnedHandle;

// The SID of this process's user, as a string ("S-1-5-21-...").
std::optional<std::wstring> user_sid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return std::nullopt;
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

// Without a SID (it is always there in practice), the user's name.
std::wstring user_part() {
  if (auto sid = user_sid()) return *sid;
  wchar_t name[257];
  DWORD size = 257;
  if (::GetUserNameW(name, &size) && size > 1) return std::wstring(name, size - 1);
  return L"user";
}

bool valid_identifier(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         id.size() <= 128;
}

std::optional<HandOver> parse_hand_over(std::string_view line) {
  json message = json::parse(line.begin(), line.end(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  auto args = message.find("args");
  auto cwd = message.find("cwd");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
  HandOver hand_over;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    hand_over.args.push_back(arg.get<std::string>());
  }
  hand_over.cwd = cwd->get<std::string>();
  return hand_over;
}

// Waits for an overlapped operation on `h` until it completes, `stop` is
// set or `ms` pass; on the last two the operation is cancelled. True when it
// completed successfully; `bytes` receives what it moved.
bool finish_io(HANDLE h, OVERLAPPED& ov, HANDLE stop, DWORD ms, DWORD& bytes) {
  HANDLE waits[2] = {ov.hEvent, stop};
  DWORD r = ::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, ms);
  if (r != WAIT_OBJECT_0) ::CancelIoEx(h, &ov);
  // Waits for the operation to end, also after a cancel: `ov` must outlive it.
  BOOL ok = ::GetOverlappedResult(h, &ov, &bytes, TRUE);
  return r == WAIT_OBJECT_0 && ok;
}

// Starts a read or write and waits for it as finish_io does.
bool transfer(HANDLE h, bool write, void* data, DWORD size, HANDLE stop, DWORD ms, DWORD& bytes) {
  OVERLAPPED ov{};
  Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  ov.hEvent = event.get();
  BOOL ok = write ? ::WriteFile(h, data, size, nullptr, &ov) : ::ReadFile(h, data, size, nullptr, &ov);
  if (!ok && ::GetLastError() != ERROR_IO_PENDING) return false;
  return finish_io(h, ov, stop, ms, bytes);
}

DWORD ms_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(left);
}

// Only this user may open the pipe: a DACL with one entry for the user's
// SID, protected so nothing is inherited. The user is also its owner (the
// default owner may be a group, Administrators for an elevated token), which
// is what a later copy checks.
struct PipeSecurity {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  PipeSecurity() {
    auto sid = user_sid();
    if (!sid) return;
    std::wstring sddl = L"O:" + *sid + L"D:P(A;;GA;;;" + *sid + L")";
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      attributes.lpSecurityDescriptor = descriptor;
  }
  ~PipeSecurity() {
    if (descriptor) ::LocalFree(descriptor);
  }
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;
};

Handle create_pipe(const std::wstring& name, bool first, PipeSecurity& security) {
  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  return Handle(::CreateNamedPipeW(name.c_str(), open_mode,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 64 * 1024, 0,
                                   security.attributes.lpSecurityDescriptor ? &security.attributes : nullptr));
}

// One hand-over on its way to the window thread. Shared, so that whichever
// side stops waiting first leaves the other a valid object.
struct Delivery {
  HandOver hand_over;
  Handle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The first copy: holds the mutex for its lifetime and answers hand-overs.
class PipeGuard final : public SingleInstance {
 public:
  PipeGuard(Handle mutex, std::wstring pipe_name, Handle first_pipe)
      : mutex_(std::move(mutex)),
        pipe_name_(std::move(pipe_name)),
        stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        serving_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (first_pipe && stop_ && serving_)
      thread_ = std::thread([this, pipe = std::move(first_pipe)]() mutable { listen(std::move(pipe)); });
  }

  ~PipeGuard() override {
    if (stop_) ::SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
    if (window_) {
      // Hand-overs still queued for the window are dropped with it; the
      // window no longer reaches this guard, even if it outlives it.
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      MSG msg;
      while (::PeekMessageW(&msg, window_, kHandOverMessage, kHandOverMessage, PM_REMOVE))
        delete reinterpret_cast<std::shared_ptr<Delivery>*>(msg.lParam);
      ::DestroyWindow(window_);
    }
  }

  void serve(std::function<void(const HandOver&)> on_hand_over) override {
    on_hand_over_ = std::move(on_hand_over);
    if (!window_) window_ = create_window();
    if (!window_) {
      warn("no window for hand-overs: " + win::error_text(::GetLastError()) +
           "; a second launch will start on its own");
      return;
    }
    target_.store(window_);
    if (serving_) ::SetEvent(serving_.get());
  }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kHandOverMessage) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    std::unique_ptr<std::shared_ptr<Delivery>> delivery(reinterpret_cast<std::shared_ptr<Delivery>*>(lparam));
    auto* self = reinterpret_cast<PipeGuard*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->on_hand_over_) {
      // The callback is the program's own; nothing may unwind into the message loop.
      try {
        self->on_hand_over_((*delivery)->hand_over);
      } catch (...) {
        warn("the hand-over callback failed");
      }
    }
    ::SetEvent((*delivery)->done.get());
    return 0;
  }

  HWND create_window() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = window_proc;
    cls.hInstance = instance;
    cls.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&cls) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    HWND hwnd = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (hwnd) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return hwnd;
  }

  bool stopped() const { return ::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0; }

  // The pipe thread: one connection at a time; the next pipe instance exists
  // before a connection is taken care of, so a later copy never finds the
  // name missing while this copy runs.
  void listen(Handle pipe) {
    PipeSecurity security;
    Handle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!connected) return;
    while (!stopped()) {
      OVERLAPPED ov{};
      ov.hEvent = connected.get();
      ::ResetEvent(connected.get());
      BOOL ok = ::ConnectNamedPipe(pipe.get(), &ov);
      DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
      bool client = ok || code == ERROR_PIPE_CONNECTED;
      if (code == ERROR_IO_PENDING) {
        DWORD bytes = 0;
        client = finish_io(pipe.get(), ov, stop_.get(), INFINITE, bytes);
      }
      if (stopped()) return;
      Handle next = create_pipe(pipe_name_, false, security);
      DWORD next_error = next ? ERROR_SUCCESS : ::GetLastError();
      if (client) answer(pipe.get());
      ::DisconnectNamedPipe(pipe.get());
      if (!client) ::WaitForSingleObject(stop_.get(), 50);  // a client that left at once; don't spin on errors
      if (!next) {
        // Keep the instance we have; without it the pipe would be gone.
        warn("a hand-over pipe instance could not be made: " + win::error_text(next_error));
        ::WaitForSingleObject(stop_.get(), 1000);  // don't spin on a failing pipe
        continue;
      }
      pipe = std::move(next);
    }
  }

  void answer(HANDLE pipe) {
    auto deadline = Clock::now() + std::chrono::milliseconds(kConnectionMs);
    std::string buffer;
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
      char chunk[4096];
      DWORD n = 0;
      if (!transfer(pipe, false, chunk, sizeof chunk, stop_.get(), ms_until(deadline), n) || n == 0) return;
      buffer.append(chunk, n);
      end = buffer.find('\n');
      if ((end == std::string::npos ? buffer.size() : end) > kMaxMessage) return;
    }
    auto hand_over = parse_hand_over(std::string_view(buffer).substr(0, end));
    if (!hand_over) return;

    // Until serve() there is nobody to hand over to.
    HANDLE waits[2] = {serving_.get(), stop_.get()};
    if (::WaitForMultipleObjects(2, waits, FALSE, ms_until(deadline)) != WAIT_OBJECT_0) return;
    auto delivery = std::make_shared<Delivery>();
    if (!delivery->done) return;
    delivery->hand_over = std::move(*hand_over);
    auto* posted = new std::shared_ptr<Delivery>(delivery);
    if (!::PostMessageW(target_.load(), kHandOverMessage, 0, reinterpret_cast<LPARAM>(posted))) {
      delete posted;
      return;
    }
    HANDLE ran[2] = {delivery->done.get(), stop_.get()};
    if (::WaitForMultipleObjects(2, ran, FALSE, ms_until(deadline)) != WAIT_OBJECT_0) return;

    char ok[] = "ok\n";
    DWORD n = 0;
    if (!transfer(pipe, true, ok, 3, stop_.get(), ms_until(deadline), n) || n != 3) return;
    // Disconnecting drops unread data: wait for the later copy to close its end.
    char rest[16];
    while (transfer(pipe, false, rest, sizeof rest, stop_.get(), kAnswerReadMs, n) && n > 0) {
    }
  }

  Handle mutex_;
  std::wstring pipe_name_;
  Handle stop_;
  Handle serving_;
  std::thread thread_;
  // Window thread.
  HWND window_ = nullptr;
  std::function<void(const HandOver&)> on_hand_over_;
  // Set by serve() before `serving_`; read by the pipe thread.
  std::atomic<HWND> target_{nullptr};
};

// True when the pipe's server runs as this user: its owner is the user's SID.
bool served_by_this_user(HANDLE pipe) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  bool same = false;
  wchar_t* text = nullptr;
  if (owner && ::ConvertSidToStringSidW(owner, &text)) {
    auto sid = user_sid();
    same = sid && *sid == text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return same;
}

ClaimOutcome hand_over(const std::wstring& name, const HandOver& self, std::chrono::milliseconds wait) {
  auto start = Clock::now();
  auto deadline = start + wait;
  Handle pipe;
  for (;;) {
    pipe = Handle(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) break;
    DWORD code = ::GetLastError();
    if (Clock::now() >= deadline) return ClaimOutcome::no_listener;
    if (code == ERROR_PIPE_BUSY) {
      ::WaitNamedPipeW(name.c_str(), std::max<DWORD>(ms_until(deadline), 1));
    } else if (code == ERROR_FILE_NOT_FOUND && Clock::now() - start < kPipeAppearWait) {
      ::Sleep(20);
    } else {
      return ClaimOutcome::no_listener;
    }
  }
  if (!served_by_this_user(pipe.get())) return ClaimOutcome::no_listener;

  json message = {{"args", self.args}, {"cwd", self.cwd}};
  std::string line = dump_json(message) + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(line.size() - sent, 64 * 1024));
    if (!transfer(pipe.get(), true, line.data() + sent, chunk, nullptr, ms_until(deadline), n) || n == 0)
      return ClaimOutcome::no_listener;
    sent += n;
  }
  std::string reply;
  while (reply.find('\n') == std::string::npos && reply.size() < 16) {
    char chunk[16];
    DWORD n = 0;
    if (!transfer(pipe.get(), false, chunk, sizeof chunk, nullptr, ms_until(deadline), n) || n == 0)
      return ClaimOutcome::no_listener;
    reply.append(chunk, n);
  }
  return reply == "ok\n" ? ClaimOutcome::handed_over : ClaimOutcome::no_listener;
}

HandOver this_process() {
  HandOver self;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv) {
    for (int i = 1; i < count; ++i) self.args.push_back(win::from_wide_lossy(argv[i]));
    ::LocalFree(argv);
  }
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size > 0) {
    std::wstring cwd(size, L'\0');
    DWORD n = ::GetCurrentDirectoryW(size, cwd.data());
    if (n > 0 && n < size) self.cwd = win::from_wide_lossy(std::wstring_view(cwd.data(), n));
  }
  return self;
}

}  // namespace

std::wstring single_instance_pipe_name(const std::string& identifier) {
  return L"\\\\.\\pipe\\" + win::to_wide_lossy(identifier) + L"-" + user_part();
}

Claim claim_single_instance(const std::string& identifier, const HandOver& self, std::chrono::milliseconds wait) {
  Claim unguarded{ClaimOutcome::first, nullptr};
  auto wide = valid_identifier(identifier) ? win::to_wide(identifier) : std::nullopt;
  if (!wide) {
    warn("no guard for the identifier `" + identifier + "`");
    return unguarded;
  }
  std::wstring mutex_name = L"Local\\" + *wide;
  std::wstring pipe_name = single_instance_pipe_name(identifier);

  ::SetLastError(ERROR_SUCCESS);
  Handle mutex(::CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
  DWORD code = ::GetLastError();
  // Access denied: the mutex exists, made by someone we may not open it as.
  if (code == ERROR_ALREADY_EXISTS || (!mutex && code == ERROR_ACCESS_DENIED))
    return Claim{hand_over(pipe_name, self, wait), nullptr};
  if (!mutex) {
    warn("the guard could not be made: " + win::error_text(code));
    return unguarded;
  }

  PipeSecurity security;
  Handle pipe = create_pipe(pipe_name, true, security);
  if (!pipe)
    warn("the hand-over pipe could not be made: " + win::error_text(::GetLastError()) +
         "; a second launch will start on its own");
  return Claim{ClaimOutcome::first,
               std::make_unique<PipeGuard>(std::move(mutex), std::move(pipe_name), std::move(pipe))};
}

Claim claim_single_instance(const std::string& identifier) { return claim_single_instance(identifier, this_process()); }

}  // namespace tarvo::platform
