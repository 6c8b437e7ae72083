#!/usr/bin/env bash
# Installs the Debian packages the program, its build and its tests need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config python3
  # desktop shell, tray, secret store
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  # native libraries
  libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libhidapi-dev libcups2-dev
  libsodium-dev libbrotli-dev
  # gym server package
  php-cli php-sqlite3 php-mbstring php-xml php-laravel-framework
  # tests: display, secret service, signing, device peers
  libgtest-dev libgmock-dev xvfb xauth dbus dbus-user-session gnome-keyring libsecret-tools
  minisign libmodbus-dev phpunit php-mockery php-faker ca-certificates chromium
  cups-daemon cups iputils-ping openssl iproute2 nftables imagemagick xdotool
  # the end-to-end scripts find the page's controls through AT-SPI
  python3-gi gir1.2-atspi-2.0 at-spi2-core
  # layout and lint checks of the C++ and the gym server
  clang-format php-codesniffer
  # Windows build (mingw-w64, posix threads), its libraries' builds, and wine
  # to run its suites
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  googletest autoconf automake libtool curl wine64 wine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
