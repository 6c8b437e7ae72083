#!/usr/bin/env bash
# Builds the libraries of the Windows build, static, for x86_64-w64-mingw32
# into <prefix> (default: $TARVO_WIN_DEPS or ~/.cache/tarvo/win-deps):
# GoogleTest (Debian's /usr/src/googletest), libcurl (Schannel for TLS),
# libsodium, brotli, hidapi (windows backend) and libmodbus, from the source
# tarballs of the Debian release we build on, each checked against its
# SHA-256. One stamp per library: a second run with nothing new is instant.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-${TARVO_WIN_DEPS:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tarvo/win-deps}}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
host=x86_64-w64-mingw32
jobs="${TARVO_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64.cmake"
downloads="$prefix/downloads"
work="$prefix/work"
stamps="$prefix/stamps"
mkdir -p "$downloads" "$work" "$stamps"

pool=http://deb.debian.org/debian/pool/main

export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export CFLAGS="-O2" CXXFLAGS="-O2"
unset PKG_CONFIG_PATH
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

log() { echo "[win-deps] $*" >&2; }

# fetch <url> <sha256>: the tarball in downloads/, checked; prints its path.
fetch() {
  local url="$1" sha="$2" file
  file="$downloads/$(basename "$url")"
  if [ ! -f "$file" ] || ! echo "$sha  $file" | sha256sum -c --status; then
    log "downloading $url"
    curl -fsSL --retry 3 -o "$file.part" "$url"
    mv "$file.part" "$file"
  fi
  if ! echo "$sha  $file" | sha256sum -c --status; then
    echo "SHA-256 mismatch for $file" >&2
    rm -f "$file"
    exit 1
  fi
  echo "$file"
}

# unpack <tarball> <name>: a fresh source tree in work/<name>; prints it.
unpack() {
  local dir="$work/$2"
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -xf "$1" -C "$dir" --strip-components=1
  echo "$dir"
}

# done_stamp <name> <key> / is_done <name> <key>: the key names the version,
# the recipe and the compiler, so a change of any of them builds the library
# again. Raise recipe when the options of a build below change.
recipe=1
key_of() { echo "$*|recipe $recipe|$($CXX -dumpversion)"; }
is_done() { [ -f "$stamps/$1" ] && [ "$(cat "$stamps/$1")" = "$2" ]; }
done_stamp() { echo "$2" >"$stamps/$1"; }

cmake_build() { # <source> <build> <cmake args...>
  local src="$1" bld="$2"
  shift 2
  cmake -G Ninja -S "$src" -B "$bld" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTARVO_WIN_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$bld.configure.log" 2>&1 \
    || { cat "$bld.configure.log" >&2; return 1; }
  cmake --build "$bld" -j"$jobs" >"$bld.build.log" 2>&1 \
    || { tail -50 "$bld.build.log" >&2; return 1; }
  cmake --install "$bld" >/dev/null
}

autotools_build() { # <source> <configure args...>
  local src="$1"
  shift
  # Debian's tarballs of these two are git snapshots without a configure.
  if [ ! -x "$src/configure" ]; then
    (cd "$src" && autoreconf -fi >autoreconf.log 2>&1) || { cat "$src/autoreconf.log" >&2; return 1; }
  fi
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking "$@" >configure.log 2>&1) \
    || { tail -50 "$src/config.log" >&2; return 1; }
  make -C "$src" -j"$jobs" >"$src/make.log" 2>&1 || { tail -50 "$src/make.log" >&2; return 1; }
  make -C "$src" install >/dev/null
}

# GoogleTest first: the tests of every other engineer need it.
build_googletest() {
  local ver key
  ver="$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)"
  key="$(key_of googletest "$ver")"
  is_done googletest "$key" && return 0
  log "googletest $ver"
  rm -rf "$work/googletest"
  cmake_build /usr/src/googletest "$work/googletest" -Dgtest_disable_pthreads=OFF \
    -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
  done_stamp googletest "$key"
}

build_sodium() {
  local key tar src
  key="$(key_of libsodium 1.0.18)"
  is_done libsodium "$key" && return 0
  log "libsodium 1.0.18"
  tar="$(fetch $pool/libs/libsodium/libsodium_1.0.18.orig.tar.gz \
    d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4)"
  src="$(unpack "$tar" libsodium)"
  autotools_build "$src" --disable-ssp --disable-pie --without-pthreads
  done_stamp libsodium "$key"
}

build_brotli() {
  local key tar src
  key="$(key_of brotli 1.0.9)"
  is_done brotli "$key" && return 0
  log "brotli 1.0.9"
  tar="$(fetch $pool/b/brotli/brotli_1.0.9.orig.tar.gz \
    f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46)"
  src="$(unpack "$tar" brotli)"
  cmake_build "$src" "$work/brotli-build" -DBROTLI_DISABLE_TESTS=ON
  # 1.0.9 installs the static archives as lib*-static.a while its .pc files
  # name -lbrotlienc etc.; give the archives the names the linker looks for.
  local l
  for l in brotlicommon brotlidec brotlienc; do
    if [ -f "$prefix/lib/lib$l-static.a" ]; then
      cp "$prefix/lib/lib$l-static.a" "$prefix/lib/lib$l.a"
    fi
    rm -f "$prefix/lib/lib$l.dll.a" "$prefix/bin/lib$l.dll"
  done
  done_stamp brotli "$key"
}

build_hidapi() {
  local key tar src
  key="$(key_of hidapi 0.13.1)"
  is_done hidapi "$key" && return 0
  log "hidapi 0.13.1"
  tar="$(fetch $pool/h/hidapi/hidapi_0.13.1.orig.tar.gz \
    476a2c9a4dc7d1fc97dd223b84338dbea3809a84caea2dcd887d9778725490e3)"
  src="$(unpack "$tar" hidapi)"
  cmake_build "$src" "$work/hidapi-build" -DHIDAPI_WITH_TESTS=OFF -DHIDAPI_BUILD_HIDTEST=OFF
  done_stamp hidapi "$key"
}

build_modbus() {
  local key tar src
  key="$(key_of libmodbus 3.1.6)"
  is_done libmodbus "$key" && return 0
  log "libmodbus 3.1.6"
  tar="$(fetch $pool/libm/libmodbus/libmodbus_3.1.6.orig.tar.gz \
    fe0c141cd10d58bb848643f00f2d4b4005214f93312d7b66ac805fd369876651)"
  src="$(unpack "$tar" libmodbus)"
  autotools_build "$src" --without-documentation --disable-tests
  done_stamp libmodbus "$key"
}

build_curl() {
  local key tar src
  key="$(key_of curl 7.88.1 schannel)"
  is_done curl "$key" && return 0
  log "curl 7.88.1 (Schannel)"
  tar="$(fetch $pool/c/curl/curl_7.88.1.orig.tar.gz \
    cdb38b72e36bc5d33d5b8810f8018ece1baa29a8f215b4495e495ded82bbf3c7)"
  src="$(unpack "$tar" curl)"
  # TLS through Windows' own Schannel (the system's certificate store); no
  # OpenSSL and none of the optional libraries.
  cmake_build "$src" "$work/curl-build" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_ZSTD=OFF -DCURL_BROTLI=OFF -DCURL_ZLIB=OFF \
    -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_STATICLIB=ON -DENABLE_UNICODE=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  done_stamp curl "$key"
}

start=$SECONDS
build_googletest
build_sodium
build_brotli
build_hidapi
build_modbus
build_curl
log "ready in $prefix ($((SECONDS - start)) s)"
