// Child processes on Windows. Kill-on-close: one job object, created on first
// use with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE and never closed, holds every
// child; the system closes its handle when this program ends, however it
// ends, and so kills every process in it. Each child also gets a job of its
// own, nested in that one, so that `kill` ends the child's whole tree at
// once. Children start suspended and run only once they are in both jobs, so
// nothing they start can escape.
#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cwchar>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/windows/command_line.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"
#include "util/path_text.h"

namespace tarvo::platform {

namespace fs = std::filesystem;

namespace {

// The exit code of a child ended by `kill`; reported as signal 9, as on
// Linux.
constexpr UINT kKilledExitCode = 137;
constexpr int kKillSignal = 9;

std::string last_error_text() { return win::error_text(::GetLastError()); }

HANDLE as_handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

using win::OwnedHandle;

// The program's one kill-on-close job; null when it could not be made (the
// children then simply run outside of it).
HANDLE kill_on_close_job() {
  static HANDLE job = [] {
    HANDLE h = ::CreateJobObjectW(nullptr, nullptr);
    if (!h) return HANDLE{nullptr};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(h, JobObjectExtendedLimitInformation, &info, sizeof info)) {
      ::CloseHandle(h);
      return HANDLE{nullptr};
    }
    return h;
  }();
  return job;
}

// Appends one argument as CommandLineToArgvW and the C runtime read it back.
void append_argument(std::wstring& line, std::wstring_view arg) {
  if (!line.empty()) line.push_back(L' ');
  line += win::quote_argument(arg);
}

// The program's name as the first word of a command line: it ends at the
// first quote or, unquoted, at the first white space, and has no escapes.
void append_program(std::wstring& line, std::wstring_view program) {
  if (program.find_first_of(L" \t") == std::wstring_view::npos && !program.empty()) {
    line.append(program);
  } else {
    line.push_back(L'"');
    line.append(program);
    line.push_back(L'"');
  }
}

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring line;
  append_program(line, program);
  for (const auto& a : args) append_argument(line, win::to_wide_lossy(a));
  return line;
}

bool same_name_ignoring_case(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(entry[i]) != lower(name[i])) return false;
  }
  return true;
}

// A UTF-16 environment block: each entry ends with a NUL, the block with one
// more.
std::wstring environment_block(const std::vector<std::string>& entries) {
  std::wstring block;
  for (const auto& e : entries) {
    block.append(win::to_wide_lossy(e));
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

Result<OwnedHandle> open_null(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(last_error_text());
  return OwnedHandle(h);
}

// One of the child's output streams: its (inheritable) end and, when piped,
// the program's read end.
struct Stream {
  OwnedHandle child_end;
  OwnedHandle read_end;
};

Result<Stream> output_stream(Stdio kind) {
  Stream s;
  if (kind == Stdio::null) {
    TRY(null, open_null(GENERIC_WRITE));
    s.child_end = std::move(null);
    return s;
  }
  // Made without inheritance, then only the child's end is duplicated as
  // inheritable, so that the program's read end never leaks into a child.
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) return err(last_error_text());
  s.read_end = OwnedHandle(read);
  OwnedHandle write_end(write);
  HANDLE inheritable = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), write, ::GetCurrentProcess(), &inheritable, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
    return err(last_error_text());
  s.child_end = OwnedHandle(inheritable);
  return s;
}

// Terminates `root` and every process below it, by parent process ids: for
// a child that could not be given a job of its own.
void terminate_tree(DWORD root) {
  std::vector<DWORD> tree{root};
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    std::vector<std::pair<DWORD, DWORD>> all;  // (process, parent)
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
      all.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    ::CloseHandle(snapshot);
    for (std::size_t i = 0; i < tree.size(); ++i)
      for (const auto& [pid, parent] : all)
        if (parent == tree[i] && pid != root && pid != 0) {
          bool seen = false;
          for (DWORD t : tree) seen = seen || t == pid;
          if (!seen) tree.push_back(pid);
        }
  }
  for (DWORD pid : tree) {
    HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!h) continue;
    ::TerminateProcess(h, kKilledExitCode);
    ::CloseHandle(h);
  }
}

struct Started {
  OwnedHandle process;
  OwnedHandle thread;
  DWORD pid = 0;
};

// CreateProcessW; with `std_handles` (stdin, stdout, stderr) those three and
// no other handles are inherited, without them none.
Result<Started> create_process(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                               const std::wstring* environment, DWORD flags, HANDLE std_handles[3]) {
  // A program named with a folder is started from that file; a bare name is
  // looked for as CreateProcessW does (the program's folder, the system
  // folders, PATH), which also adds ".exe".
  std::error_code ec;
  fs::path file = program;
  const bool bare = !program.has_parent_path();
  if (!bare && program.is_relative()) file = fs::absolute(program, ec);
  const std::wstring program_text = file.wstring();
  std::wstring line = command_line(program_text, args);
  const std::wstring folder = cwd.empty() ? std::wstring() : fs::absolute(cwd, ec).wstring();

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  std::vector<char> attributes_memory;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
  HANDLE inherit[3];
  DWORD inherit_count = 0;
  if (std_handles) {
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = std_handles[0];
    info.StartupInfo.hStdOutput = std_handles[1];
    info.StartupInfo.hStdError = std_handles[2];
    for (int i = 0; i < 3; ++i) inherit[inherit_count++] = std_handles[i];
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_memory.resize(size);
    attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_memory.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return err(last_error_text());
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                     sizeof(HANDLE) * inherit_count, nullptr, nullptr)) {
      const DWORD e = ::GetLastError();
      ::DeleteProcThreadAttributeList(attributes);
      return err(win::error_text(e));
    }
    info.lpAttributeList = attributes;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  PROCESS_INFORMATION pi{};
  BOOL ok = ::CreateProcessW(bare ? nullptr : program_text.c_str(), line.data(), nullptr, nullptr,
                             inherit_count > 0 ? TRUE : FALSE, flags,
                             environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr,
                             folder.empty() ? nullptr : folder.c_str(), &info.StartupInfo, &pi);
  const DWORD e = ::GetLastError();
  if (attributes) ::DeleteProcThreadAttributeList(attributes);
  if (!ok) return err(win::error_text(e));
  Started s;
  s.process = OwnedHandle(pi.hProcess);
  s.thread = OwnedHandle(pi.hThread);
  s.pid = pi.dwProcessId;
  return s;
}

}  // namespace

class ChildState {
 public:
  ChildState(OwnedHandle process, OwnedHandle job, DWORD pid)
      : process_(std::move(process)), job_(std::move(job)), pid_(pid) {}

  ProcessId pid() const { return pid_; }

  ExitStatus wait() {
    ::WaitForSingleObject(process_.get(), INFINITE);
    return status();
  }

  std::optional<ExitStatus> try_wait() {
    if (::WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    return status();
  }

  Result<void> kill() {
    if (try_wait()) return {};
    killed_ = true;
    if (job_) {
      if (::TerminateJobObject(job_.get(), kKilledExitCode)) return {};
      // The child has ended between the check and here: no error.
      if (try_wait()) return {};
      return err(last_error_text());
    }
    terminate_tree(pid_);
    if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
    if (!::TerminateProcess(process_.get(), kKilledExitCode) && !try_wait()) return err(last_error_text());
    return {};
  }

 private:
  ExitStatus status() {
    DWORD code = 0;
    ExitStatus s;
    if (!::GetExitCodeProcess(process_.get(), &code)) return s;
    if (killed_ && code == kKilledExitCode) s.signal = kKillSignal;
    else s.code = static_cast<int>(code);
    return s;
  }

  OwnedHandle process_;
  OwnedHandle job_;  // the child's own job; null when it could not be given one
  DWORD pid_;
  std::atomic<bool> killed_{false};
};

Pipe::Pipe(Pipe&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, kClosed);
  }
  return *this;
}

Pipe::~Pipe() { close(); }

void Pipe::close() {
  if (native_ != kClosed) ::CloseHandle(as_handle(native_));
  native_ = kClosed;
}

Result<std::size_t> Pipe::read(void* buffer, std::size_t size) {
  if (native_ == kClosed || size == 0) return std::size_t{0};
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (::ReadFile(as_handle(native_), buffer, want, &got, nullptr)) return static_cast<std::size_t>(got);
  const DWORD e = ::GetLastError();
  // The writers are all gone: the end of the stream.
  if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return std::size_t{0};
  return err(win::error_text(e));
}

std::vector<std::string> ProcessSpec::environment() const {
  std::vector<std::string> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.push_back(win::from_wide_lossy(p));
    ::FreeEnvironmentStringsW(block);
  }
  // Names ignore letter case on Windows: "Path" and "PATH" are one variable.
  auto find = [&](const std::string& name) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (same_name_ignoring_case(entries[i], name)) return static_cast<std::ptrdiff_t>(i);
    return static_cast<std::ptrdiff_t>(-1);
  };
  for (const auto& [name, value] : env_changes) {
    auto i = find(name);
    if (!value) {
      while (i >= 0) {
        entries.erase(entries.begin() + i);
        i = find(name);
      }
    } else if (i >= 0) {
      entries[i] = name + "=" + *value;
    } else {
      entries.push_back(name + "=" + *value);
    }
  }
  return entries;
}

Child::Child(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}

Child::Child(Child&& other) noexcept
    : state_(std::move(other.state_)), out_(std::move(other.out_)), err_(std::move(other.err_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    state_ = std::move(other.state_);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Child::~Child() = default;

ProcessId Child::pid() const { return state_ ? state_->pid() : -1; }

Result<void> Child::kill() {
  if (!state_) return {};
  return state_->kill();
}

ExitStatus Child::wait() {
  if (!state_) return ExitStatus{};
  return state_->wait();
}

std::optional<ExitStatus> Child::try_wait() {
  if (!state_) return ExitStatus{};
  return state_->try_wait();
}

Result<Child> spawn_in_job(const ProcessSpec& spec) {
  TRY(in, open_null(GENERIC_READ));
  TRY(out, output_stream(spec.out));
  TRY(error, output_stream(spec.err));
  const std::wstring environment = environment_block(spec.environment());
  HANDLE std_handles[3] = {in.get(), out.child_end.get(), error.child_end.get()};
  TRY(started, create_process(spec.program, spec.args, spec.cwd, &environment,
                              CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, std_handles));
  // The child holds its own copies now.
  in.reset();
  out.child_end.reset();
  error.child_end.reset();

  // Into the program's job first, then into a job of its own, which the
  // system nests below it. A failed assignment leaves the child outside.
  if (HANDLE job = kill_on_close_job()) (void)::AssignProcessToJobObject(job, started.process.get());
  OwnedHandle own_job(::CreateJobObjectW(nullptr, nullptr));
  if (own_job && !::AssignProcessToJobObject(own_job.get(), started.process.get())) own_job.reset();

  if (::ResumeThread(started.thread.get()) == static_cast<DWORD>(-1)) {
    const std::string text = last_error_text();
    ::TerminateProcess(started.process.get(), kKilledExitCode);
    return err(text);
  }
  started.thread.reset();

  Child child(std::make_shared<ChildState>(std::move(started.process), std::move(own_job), started.pid));
  if (out.read_end) child.out_ = Pipe(reinterpret_cast<std::intptr_t>(out.read_end.release()));
  if (error.read_end) child.err_ = Pipe(reinterpret_cast<std::intptr_t>(error.read_end.release()));
  return child;
}

Result<std::pair<std::string, std::string>> read_child_output(Child& child) {
  // Anonymous pipes can't be waited on together: standard error is read on a
  // thread of its own while this one reads standard output.
  std::string out, err_text;
  Result<void> err_result;
  auto drain = [](Pipe& pipe, std::string& text) -> Result<void> {
    char buffer[65536];
    for (;;) {
      auto n = pipe.read(buffer, sizeof buffer);
      if (!n) {
        pipe.close();
        return std::move(n).take_error();
      }
      if (*n == 0) break;
      text.append(buffer, *n);
    }
    pipe.close();
    return {};
  };
  std::thread err_reader;
  if (child.stderr_pipe().is_open()) {
    try {
      err_reader = std::thread([&] { err_result = drain(child.stderr_pipe(), err_text); });
    } catch (const std::system_error& e) {
      child.close_stdout();
      child.close_stderr();
      return err(e.what());
    }
  }
  Result<void> out_result = drain(child.stdout_pipe(), out);
  if (err_reader.joinable()) err_reader.join();
  if (!out_result) return std::move(out_result).take_error();
  if (!err_result) return std::move(err_result).take_error();
  return std::make_pair(std::move(out), std::move(err_text));
}

bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  return fs::status(file, ec).type() == fs::file_type::regular;
}

std::optional<ProcessId> job_helper_pid() { return std::nullopt; }

Result<void> open_folder(const fs::path& folder) {
  std::error_code ec;
  const std::wstring path = fs::absolute(folder, ec).wstring();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: the call may return before Explorer has the folder, and this
  // thread may end right after.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return err(path_to_utf8(folder) + ": " + last_error_text());
  return {};
}

Result<void> spawn_detached(const fs::path& program, const std::vector<std::string>& args) {
  auto started = create_process(program, args, fs::path(), nullptr, CREATE_UNICODE_ENVIRONMENT, nullptr);
  if (!started) return err(path_to_utf8(program) + ": " + started.error());
  // Nothing to collect on Windows: closing the handles lets the system free
  // the process once it ends.
  return {};
}

void relaunch(const fs::path& exe, const std::vector<std::string>& args) {
  auto started = create_process(exe, args, fs::path(), nullptr, CREATE_UNICODE_ENVIRONMENT, nullptr);
  ::ExitProcess(started ? 0 : 1);
}

}  // namespace tarvo::platform
