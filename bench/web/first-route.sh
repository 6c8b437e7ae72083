#!/bin/sh
# Prints how long the program takes from its start to the page's first
# rendered route (the first request of its router's root, the user query) and
# to the gym layout (its first own request), measured from outside against
# the real gym server, signed in, under Xvfb; then the size of the page's
# JavaScript. Expects the program built with the web build embedded
# (scripts/build.sh). BUILD_DIR chooses the build folder (default build),
# RUNS the number of starts (default 5).
set -eu
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

python3 tests/e2e/web_e2e.py "$build/tarvo" --bench "${RUNS:-5}" --artifacts "$build/test-artifacts" 2>&1 |
  grep -E '^(bench|FAIL)'
node web/bench/bundle-size.mjs
