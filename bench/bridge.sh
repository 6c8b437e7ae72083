#!/usr/bin/env bash
# Prints the command bridge's round trips from the page: the mean time of a
# synchronous command and of an asynchronous one (gate_usb_devices), called
# one after the other from the page in the real window under Xvfb, each with
# its goal line. Exits with the run's own status when it fails. Expects a
# build with tests (scripts/build.sh --tests); BUILD_DIR chooses the build
# folder (default build).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

out=$(python3 tests/e2e/bridge_e2e.py "$build/tests/e2e/tarvo_fixture" 2>&1)
status=$?
grep -E '^(bench|FAIL)' <<<"$out"
if [ "$status" -ne 0 ]; then
  grep -q '^FAIL' <<<"$out" || echo "FAIL bench bridge: exit $status: $(tail -n 3 <<<"$out")"
  exit "$status"
fi
# "bench: N sequential synchronous round trips, X us per call" and the
# asynchronous one become goal lines.
awk '
  /^bench: .* sequential synchronous round trips, / {
    printf "goal\tcommand bridge, synchronous round trip from the page, mean\t< 1 ms\t%s \xc2\xb5s\n", $(NF-3) }
  /^bench: .* sequential asynchronous round trips / {
    printf "goal\tcommand bridge, asynchronous round trip (gate_usb_devices), mean\t< 1 ms\t%s \xc2\xb5s\n", $(NF-3) }
' <<<"$out"
