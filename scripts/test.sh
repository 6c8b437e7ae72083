#!/usr/bin/env bash
# Checks the platform seam, installs what is missing, builds everything and
# runs every test suite: the Linux ones, the web application's, and the
# Windows build's under wine. Exits non-zero when any of them fails.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
run() {
  echo "==> $*"
  "$@" || { echo "FAILED: $*"; status=1; }
}

# Module code reaches the operating system only through src/platform/.
run scripts/check-seam.sh

scripts/deps.sh

# The web application's folders import each other only downwards and without
# a cycle (web/README.md, "Layout"); the check first proves itself on small trees.
run node scripts/check-web-imports.mjs --self-test
run node scripts/check-web-imports.mjs

# Native modules include each other without a cycle.
run scripts/check-module-cycles.py

scripts/build.sh --tests

# Layout and lint of the C++, the web application and the gym server (after
# the build: it needs the tools deps.sh installs and web/node_modules).
run scripts/check-format.sh

# Native suites, with one virtual display for those that need windows.
run xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300

# Web application.
if [ -f web/package-lock.json ]; then run bash -c 'cd web && npm test'; fi

# The Windows build and its suites under wine.
run scripts/test-windows.sh

exit $status
