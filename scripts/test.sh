#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
# Exits non-zero when any suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --tests

status=0
run() {
  echo "==> $*"
  "$@" || { echo "FAILED: $*"; status=1; }
}

# Native suites, with one virtual display for those that need windows.
run xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300

# Web application.
if [ -f web/package-lock.json ]; then run bash -c 'cd web && npm test'; fi

exit $status
