#!/usr/bin/env bash
# Prints how long a fingerprint scan takes to open a door: from a terminal's
# attendance upload to the terminal relay on the gym PC to the first coil
# write the gate's Modbus relay board receives, p50 and p99 over RUNS scans
# (default 100), each of another member with a fingerprint ID and a paid
# month, with their goal lines. Real program, real web application and real
# server package on this PC, under Xvfb in a private network namespace; the
# terminal is tests/e2e/terminal_sim.py and the relay board
# tests/e2e/peers/modbus_peer. Expects the program built with the web build
# embedded and with the tests (scripts/build.sh --tests), and the gateway's
# port free. BUILD_DIR chooses the build folder (default build). Exits with
# the run's own status when it fails.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

out=$(python3 tests/e2e/doors_e2e.py "$build/tarvo" --modbus-peer "$build/tests/e2e/doors_modbus_peer" \
  --c3-peer "$build/tests/e2e/doors_c3_peer" --bench "${RUNS:-100}" --artifacts "$build/test-artifacts" 2>&1)
status=$?
grep -E '^(bench|FAIL)' <<<"$out"
if [ "$status" -ne 0 ]; then
  grep -q '^FAIL' <<<"$out" || echo "FAIL bench doors: exit $status: $(tail -n 3 <<<"$out")"
  exit "$status"
fi
sed -nE 's/^bench: fingerprint scan posted .*: p50 ([0-9.]+ ms), p99 ([0-9.]+ ms),.*/goal\tfingerprint scan to the gate'"'"'s first Modbus byte, p50\t—\t\1\ngoal\tfingerprint scan to the gate'"'"'s first Modbus byte, p99\t—\t\2/p' <<<"$out"
