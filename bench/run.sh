#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Expects a build with tests
# (scripts/build.sh --tests).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

echo "== command bridge: round trips from the page"
python3 tests/e2e/bridge_e2e.py "$build/tests/e2e/tarvo_fixture" | grep '^bench'

echo "== web application: start to first rendered route, JavaScript size"
bench/web/first-route.sh

echo "== gym PC: pressing \"Make this PC the gym's server\" to its first answer, start to layout on it"
bench/web/gym-pc.sh

for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
