#!/usr/bin/env bash
# The Windows build and its suites: cross-compiles the core and the suites
# with mingw-w64 (cmake/mingw-w64.cmake) into build-windows/ and runs them
# under wine. The libraries come from scripts/build-windows-deps.sh, built
# once into TARVO_WIN_DEPS (default ~/.cache/tarvo/win-deps) and reused.
# Exits non-zero when the build or any suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

scripts/deps.sh
export TARVO_WIN_DEPS="${TARVO_WIN_DEPS:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tarvo/win-deps}"
build="${TARVO_WINDOWS_BUILD:-$root/build-windows}"
start=$SECONDS

scripts/build-windows-deps.sh "$TARVO_WIN_DEPS"

# -O2 as the Linux build, but without debug information: the suites under
# wine do not use it, and it costs a quarter of the compile time.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTARVO_WIN_DEPS="$TARVO_WIN_DEPS" \
  -DTARVO_BUILD_TESTS=ON
cmake --build "$build"
echo "==> Windows build ready ($((SECONDS - start)) s)"

# One private wine prefix for the run, made before the suites start so that
# parallel suites do not race to create it; its server is stopped at the end.
export TARVO_WINEPREFIX="${TARVO_WINEPREFIX:-$build/wine}"
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver
trap 'WINEPREFIX="$TARVO_WINEPREFIX" "$wineserver" -k 2>/dev/null || true' EXIT
cmake/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true

# A virtual display for the tray's tests when there is none.
display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then display=(xvfb-run -a -s "-screen 0 1280x800x24 -noreset"); fi
"${display[@]}" ctest --test-dir "$build" --output-on-failure -j2 --timeout 300
echo "==> Windows suites done ($((SECONDS - start)) s)"
