#!/usr/bin/env bash
# Checks the platform seam: module code (src/ outside src/platform/) and the
# interfaces (src/platform/*.h) include only standard, portable-library and
# own headers, never a system header of one operating system. Those belong
# in src/platform/{linux,windows,common}/. Lists every offending include as
# file:line and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Headers of one system: POSIX/Linux, its desktop libraries, and Windows.
posix='unistd|fcntl|poll|netdb|spawn|ifaddrs|pthread|termios|dlfcn|signal|pwd|grp|dirent|pty|syslog|libgen|semaphore|sched|utmp|utmpx|mntent|resolv|err|error|fnmatch|glob|wordexp|link|elf|features|endian|byteswap|alloca|execinfo|mqueue|aio|strings|ucontext|linux/[^>"]*|sys/[^>"]*|netinet/[^>"]*|arpa/[^>"]*|net/[^>"]*|cups/[^>"]*|glib[^>"]*|gio/[^>"]*|gtk/[^>"]*|gdk/[^>"]*|webkit2/[^>"]*|libsecret/[^>"]*|libappindicator/[^>"]*|libayatana-appindicator/[^>"]*|dbus/[^>"]*|systemd/[^>"]*|libudev|hidapi/hidapi_libusb|hidapi_hidraw'
windows='windows|winsock|winsock2|ws2tcpip|ws2def|mswsock|iphlpapi|iptypes|ipexport|icmpapi|winspool|wincred|wincrypt|winhttp|wininet|winreg|winuser|winbase|winternl|winerror|winioctl|winnt|winsvc|setupapi|hidsdi|hidpi|hidclass|cfgmgr32|devguid|initguid|shlobj|shlobj_core|shellapi|shlwapi|shobjidl|objbase|combaseapi|comdef|oleauto|ole2|knownfolders|tlhelp32|psapi|processthreadsapi|synchapi|handleapi|fileapi|userenv|sddl|aclapi|lmcons|netfw|dbghelp|bcrypt|ncrypt|dpapi|tchar|io|direct|process|conio|share|crtdbg|afunix|mmsystem|commctrl|wtsapi32|versionhelpers|sysinfoapi|dwmapi|uxtheme|wrl/[^>"]*|hidapi_winapi'
# System headers are the ones in angle brackets; our own are in quotes.
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<((${posix})\\.h|(${posix})|(${windows})\\.h)>"

files=()
while IFS= read -r -d '' f; do
  case "$f" in
    src/platform/*/*) continue ;;  # implementations: linux/, windows/, common/
  esac
  files+=("$f")
done < <(find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.ipp' -o -name '*.inl' \) -print0 | sort -z)

[ ${#files[@]} -eq 0 ] && { echo "check-seam: no sources under src/"; exit 1; }

hits="$(grep -n -i -E "$pattern" "${files[@]}" || true)"
if [ -n "$hits" ]; then
  echo "check-seam: system headers of one platform outside src/platform/{linux,windows,common}:"
  echo "$hits" | sed -E 's/^([^:]+:[0-9]+):[[:space:]]*/  \1: /'
  echo "check-seam: $(echo "$hits" | wc -l) include(s) to move behind src/platform/"
  exit 1
fi
echo "check-seam: ok (${#files[@]} files)"
