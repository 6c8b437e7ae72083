#!/bin/sh
# Prints how long a gym PC takes to serve: from pressing "Make this PC the
# gym's server" on a fresh profile to the first answer of the local gym
# server behind the gateway (127.0.0.1:47620), and from the program's start
# to the drawn gym layout once that server is set up (signed in, the server
# started by the program itself at each start). Real program, real server
# package, under Xvfb. Expects the program built with the web build embedded
# (scripts/build.sh) and the gateway's port free. BUILD_DIR chooses the build
# folder (default build), RUNS the number of starts (default 5).
set -eu
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

python3 tests/e2e/gym_pc_e2e.py "$build/tarvo" --bench "${RUNS:-5}" --artifacts "$build/test-artifacts" 2>&1 |
  grep -E '^(bench|FAIL)'
