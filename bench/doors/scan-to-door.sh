#!/bin/sh
# Prints how long a fingerprint scan takes to open a door: from a terminal's
# attendance upload to the terminal relay on the gym PC to the first coil
# write the gate's Modbus relay board receives, p50 and p99 over RUNS scans
# (default 100), each of another member with a fingerprint ID and a paid
# month. Real program, real web application and real server package on
# this PC, under Xvfb in a private network namespace; the terminal is
# tests/e2e/terminal_sim.py and the relay board tests/e2e/peers/modbus_peer.
# Expects the program built with the web build embedded and with the tests
# (scripts/build.sh --tests), and the gateway's port free. BUILD_DIR chooses
# the build folder (default build).
set -eu
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

python3 tests/e2e/doors_e2e.py "$build/tarvo" --modbus-peer "$build/tests/e2e/doors_modbus_peer" \
  --c3-peer "$build/tests/e2e/doors_c3_peer" --bench "${RUNS:-100}" --artifacts "$build/test-artifacts" 2>&1 |
  grep -E '^(bench|FAIL)'
