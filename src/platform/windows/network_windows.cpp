// The network platform on Windows: adapters from the IP helper API,
// processes from a Toolhelp snapshot, the disk from the volume functions,
// the firewall rule from PowerShell's firewall cmdlets, and the fixes as the
// PowerShell fix scripts run elevated (the adapter reaches them as data).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <regex>

#include "platform/common/ipv4_cidr.h"
#include "platform/network.h"
#include "platform/windows/elevation_windows.h"
#include "platform/windows/wide_text.h"
#include "util/powershell_text.h"

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;

// Compiles the pattern on every call and searches anywhere in the text, ignoring case, so "USB"
// also matches "Realtek usb GbE".
bool matches(const std::string& text, const char* pattern) {
  return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript | std::regex::icase));
}

// "1 Gbps", "2.5 Gbps", "100 Mbps", as Get-NetAdapter's LinkSpeed; empty
// when unknown.
std::string link_speed(std::uint64_t bits) {
  // Zero and the all-ones value are both reported as an unknown speed and give the empty string.
  if (bits == 0 || bits == ~std::uint64_t{0}) return "";
  // The whole part is value / unit. The remainder is zero-padded to three digits by adding unit
  // and dropping the leading "1". Trailing zeros are then cut, and the result truncates rather
  // than rounds. Example: 2,500,000,000 gives "2", then rest 500,000,000, then
  // "1500000000".substr(1, 3) = "500", then "5", so the text is "2.5 Gbps".
  auto with_fraction = [](std::uint64_t value, std::uint64_t unit, const char* name) {
    std::string text = std::to_string(value / unit);
    if (auto rest = value % unit; rest && unit >= 1000) {
      std::string frac = std::to_string(unit + rest).substr(1, 3);
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      if (!frac.empty()) text += "." + frac;
    }
    return text + " " + name;
  };
  if (bits >= 1'000'000'000) return with_fraction(bits, 1'000'000'000, "Gbps");
  if (bits >= 1'000'000) return with_fraction(bits, 1'000'000, "Mbps");
  // Anything under 1,000,000 lands here, so 500 bits becomes "0.5 Kbps".
  return with_fraction(bits, 1'000, "Kbps");
}

std::string ipv4_text(const SOCKET_ADDRESS& a) {
  // Only IPv4 socket addresses give text; a null or IPv6 address gives "", which callers use to
  // skip it.
  if (!a.lpSockaddr || a.lpSockaddr->sa_family != AF_INET) return "";
  // The address is turned from network byte order to host order before formatting.
  return cidr::address_text(::ntohl(reinterpret_cast<const sockaddr_in*>(a.lpSockaddr)->sin_addr.s_addr));
}

// The adapters' table (IPv4 view), or an empty buffer when it can't be read.
std::vector<unsigned char> adapter_table(ULONG flags) {
  // GetAdaptersAddresses writes the size it needs back into size on ERROR_BUFFER_OVERFLOW. The
  // table can grow between calls, so it gets up to four tries. Any other error, such as no
  // adapters at all, ends with an empty buffer.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer.resize(size);
    ULONG rc =
        ::GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (rc == NO_ERROR) return buffer;
    if (rc != ERROR_BUFFER_OVERFLOW) break;
  }
  return {};
}

}  // namespace

json network_adapters() {
  json adapters = json::array();
  auto table = adapter_table(GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                             GAA_FLAG_SKIP_DNS_SERVER);
  // An unreadable table gives an empty array rather than an error.
  if (table.empty()) return adapters;
  // The entries form a linked list inside table, so the pointers stay valid only while table
  // lives.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(table.data()); a; a = a->Next) {
    // Get-NetAdapter, which the page's wording follows, leaves the loopback out.
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    // GetIfEntry2 looks the interface up by LUID for its admin state, hardware flag and current
    // status. When it fails, the adapter entry's own status and speed are used, and hardware stays
    // false.
    MIB_IF_ROW2 row{};
    row.InterfaceLuid = a->Luid;
    bool have_row = ::GetIfEntry2(&row) == NO_ERROR;
    std::string status;
    // An administratively disabled interface reads "Disabled" whatever its link state. Every
    // status other than up, such as dormant or not present, reads "Disconnected".
    if (have_row && row.AdminStatus == NET_IF_ADMIN_STATUS_DOWN) status = "Disabled";
    else if ((have_row ? row.OperStatus : static_cast<IF_OPER_STATUS>(a->OperStatus)) == IfOperStatusUp) status = "Up";
    else status = "Disconnected";
    std::uint64_t speed = have_row ? row.ReceiveLinkSpeed : a->ReceiveLinkSpeed;
    // Only an Up adapter reports a speed; the others get 0, which link_speed turns into "".
    if (status != "Up") speed = 0;
    std::string description = a->Description ? win::from_wide_lossy(a->Description) : "";
    bool hardware = have_row && row.InterfaceAndOperStatusFlags.HardwareInterface;
    // Wireless comes from the interface type or, failing that, from the description text.
    bool wireless = a->IfType == IF_TYPE_IEEE80211 || matches(description, "Wi-?Fi|Wireless|WLAN|802\\.11");
    bool usb = matches(description, "USB");
    // This is the adapter-level DHCP flag; each address's own "dhcp" below comes from its prefix
    // origin instead.
    bool automatic = (a->Flags & IP_ADAPTER_DHCP_ENABLED) != 0;
    std::string gateway;
    // Takes the first gateway that is IPv4; IPv6 gateways give "" and the loop goes on.
    for (auto* g = a->FirstGatewayAddress; g && gateway.empty(); g = g->Next) gateway = ipv4_text(g->Address);
    json ipv4 = json::array();
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      std::string address = ipv4_text(u->Address);
      if (address.empty()) continue;
      ipv4.push_back(json{{"address", address},
                          {"prefix", static_cast<unsigned>(u->OnLinkPrefixLength)},
                          {"dhcp", u->PrefixOrigin == IpPrefixOriginDhcp}});
    }
    // Uses the friendly name when present, otherwise the adapter's narrow GUID-style name.
    adapters.push_back(
        json{{"name", a->FriendlyName ? win::from_wide_lossy(a->FriendlyName) : std::string(a->AdapterName)},
             {"description", description},
             {"status", status},
             {"speed", link_speed(speed)},
             {"hardware", hardware},
             {"wireless", wireless},
             {"usb", usb},
             {"automatic", automatic},
             {"gateway", gateway},
             {"ipv4", std::move(ipv4)}});
  }
  return adapters;
}

namespace {

struct Process {
  ProcessId pid;
  std::string name;  // without ".exe", as Get-Process names it
};

std::vector<Process> processes_matching(const std::string& pattern) {
  // The regex is built once per scan. An invalid pattern makes the std::regex constructor throw
  // std::regex_error.
  std::regex re(pattern, std::regex::ECMAScript | std::regex::icase);
  std::vector<Process> found;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // When no snapshot can be taken, an empty list is returned.
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  // Process32FirstW needs dwSize set before the first call.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == 0) continue;  // the idle process
    std::string name = win::from_wide_lossy(entry.szExeFile);
    // Strips a trailing ".exe" in any case, but only when something is left, so "a.exe" becomes
    // "a" while ".exe" stays as it is.
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
    std::string path;
    // Opening can fail, for example for protected processes. The path then stays empty and only
    // the name is matched.
    if (HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
      wchar_t buffer[MAX_PATH * 4];
      DWORD size = static_cast<DWORD>(std::size(buffer));
      // On success size holds the characters written, without the terminator, so the view covers
      // exactly the path.
      if (::QueryFullProcessImageNameW(process, 0, buffer, &size))
        path = win::from_wide_lossy(std::wstring_view(buffer, size));
      ::CloseHandle(process);
    }
    if (std::regex_search(name, re) || (!path.empty() && std::regex_search(path, re)))
      found.push_back({static_cast<ProcessId>(entry.th32ProcessID), name});
  }
  ::CloseHandle(snapshot);
  // Sorting by pid keeps the output order independent of the snapshot's order.
  std::sort(found.begin(), found.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
  return found;
}

}  // namespace

// Returns the matches as an array of {pid, name} objects, with names lacking ".exe".
json matching_processes(const std::string& pattern) {
  json list = json::array();
  for (auto& p : processes_matching(pattern)) list.push_back(json{{"pid", p.pid}, {"name", p.name}});
  return list;
}

// Never ends this process or keep. A process that cannot be opened is skipped without error, and
// each terminated one gets exit code 1.
void kill_matching_processes(const std::string& pattern, ProcessId keep) {
  const auto self = static_cast<ProcessId>(::GetCurrentProcessId());
  for (auto& p : processes_matching(pattern)) {
    if (p.pid == self || p.pid == keep) continue;
    if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(p.pid))) {
      ::TerminateProcess(process, 1);
      ::CloseHandle(process);
    }
  }
}

json disk_usage(const fs::path& folder) {
  // An empty folder, an unresolvable path or a volume query failure all give null.
  if (folder.empty()) return nullptr;
  std::error_code ec;
  fs::path at = fs::absolute(folder, ec);
  if (ec) return nullptr;
  // Walks up to the nearest existing ancestor, so "D:\new\sub" that doesn't exist yet is measured
  // at "D:\new" or "D:\". A root that doesn't exist gives null.
  while (!fs::exists(at, ec)) {
    if (!at.has_relative_path()) return nullptr;
    at = at.parent_path();
  }
  wchar_t volume[MAX_PATH + 1];
  if (!::GetVolumePathNameW(at.c_str(), volume, MAX_PATH + 1)) return nullptr;
  ULARGE_INTEGER available{}, total{};
  // available is the space open to this user, which can be less than the volume's free space under
  // quotas.
  if (!::GetDiskFreeSpaceExW(volume, &available, &total, nullptr)) return nullptr;
  std::string drive = win::from_wide_lossy(volume);
  // A folder mount point such as "C:\mnt\" likewise becomes "C:\mnt".
  if (drive.size() > 1 && drive.back() == '\\') drive.pop_back();  // "C:\" -> "C:"
  return json{{"drive", drive},
              {"free", static_cast<std::uint64_t>(available.QuadPart)},
              {"total", static_cast<std::uint64_t>(total.QuadPart)}};
}

// The enabled inbound allow rules of that display name (netsh's "name") and
// their local ports, asked of the firewall cmdlets in a hidden PowerShell.
json firewall_rule(const std::string& rule_name) {
  // Every failure, from a failed launch to a timeout or unparsable output, falls back to this
  // answer.
  json none{{"rule", false}, {"ports", json::array()}};
  std::string script =
      "$ErrorActionPreference = 'SilentlyContinue'\n"
      "[Console]::OutputEncoding = [Text.Encoding]::UTF8\n" +
      winrun::ps_data("n", rule_name) +
      "\n"
      "$rules = @(Get-NetFirewallRule -DisplayName $n | Where-Object { [string]$_.Enabled -eq 'True' "
      "-and [string]$_.Direction -eq 'Inbound' -and [string]$_.Action -eq 'Allow' })\n"
      "$ports = @($rules | ForEach-Object { [string]($_ | Get-NetFirewallPortFilter).LocalPort })\n"
      "[ordered]@{ rule = $rules.Count -gt 0; ports = $ports } | ConvertTo-Json -Compress\n";
  // PowerShell gets 20 seconds before the run counts as failed.
  auto run = winrun::run_hidden(winrun::powershell_argv(script), std::chrono::milliseconds(20000));
  if (!run || run->timed_out || run->code != 0) return none;
  // Uses the non-throwing parse; bad output gives a discarded value that fails the object check
  // below.
  json value = json::parse(run->out, nullptr, false);
  if (!value.is_object() || !value.contains("rule") || !value["rule"].is_boolean()) return none;
  // Keeps only string entries; other port values are dropped.
  json ports = json::array();
  if (value.contains("ports") && value["ports"].is_array())
    for (const auto& p : value["ports"])
      if (p.is_string()) ports.push_back(p);
  return json{{"rule", value["rule"]}, {"ports", std::move(ports)}};
}

// ---- fixes ----

namespace {

// The fix script for the adapter held in $n, run elevated: the first error
// stops it with exit code 1.
Result<void> run_fix(const std::string& adapter, const std::string& body, const ElevatedRunner& run) {
  // The adapter name reaches the script only as the data variable $n, never spliced into the
  // body's code.
  std::string script = diag::elevated_inner_script(winrun::ps_data("n", adapter) + "\n" + body);
  return run_elevated_step(winrun::powershell_argv(script), run);
}

}  // namespace

Result<void> restart_adapter(const std::string& adapter, const ElevatedRunner& run) {
  return run_fix(adapter, diag::restart_adapter_script("$n"), run);
}

Result<void> add_static_address(const std::string& adapter, const std::string& address, unsigned prefix,
                                const ElevatedRunner& run) {
  // A bad address or prefix returns an error before anything elevated runs.
  TRY(ip, diag::parse_ipv4_arg(address, prefix));
  return run_fix(adapter, diag::static_ip_script("$n", ip, prefix), run);
}

Result<void> keep_address(const std::string& adapter, const std::string& address, unsigned prefix,
                          const ElevatedRunner& run) {
  TRY(ip, diag::parse_ipv4_arg(address, prefix));
  return run_fix(adapter, diag::keep_address_script("$n", ip, prefix), run);
}

Result<void> automatic_address(const std::string& adapter, const ElevatedRunner& run) {
  return run_fix(adapter, diag::auto_address_script("$n"), run);
}

Result<void> host_route(const std::string& adapter, const std::string& address, const ElevatedRunner& run) {
  // An unparsable host returns an error before anything elevated runs.
  TRY(ip, diag::parse_route_host(address));
  return run_fix(adapter, diag::route_script(ip, "$n"), run);
}

// The second argument is unused on this platform.
Result<void> open_settings_page(const std::string& page, const std::vector<std::filesystem::path>&) {
  std::wstring target = win::to_wide_lossy("ms-settings:" + page);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NO_UI suppresses the shell's error dialogs, so failures come back only through the return
  // value. NOASYNC makes the call finish the launch before returning.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return err("ms-settings:" + page + ": " + win::error_text(::GetLastError()));
  return {};
}

}  // namespace tarvo::platform
