#!/usr/bin/env bash
# Prints how long a gym PC takes to serve: from pressing "Make this PC the
# gym's server" on a fresh profile to the first answer of the local gym
# server behind the gateway (127.0.0.1:47620), and from the program's start
# to the drawn gym layout once that server is set up (signed in, the server
# started by the program itself at each start), each with its goal line.
# Real program, real server package, under Xvfb. Expects the program built
# with the web build embedded (scripts/build.sh) and the gateway's port free.
# BUILD_DIR chooses the build folder (default build), RUNS the number of
# starts (default 5). Exits with the run's own status when it fails.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

out=$(python3 tests/e2e/gym_pc_e2e.py "$build/tarvo" --bench "${RUNS:-5}" --artifacts "$build/test-artifacts" 2>&1)
status=$?
grep -E '^(bench|FAIL)' <<<"$out"
if [ "$status" -ne 0 ]; then
  grep -q '^FAIL' <<<"$out" || echo "FAIL bench gym PC: exit $status: $(tail -n 3 <<<"$out")"
  exit "$status"
fi
sed -nE \
  -e 's/^bench: pressing .* first answer: ([0-9.]+ ms)$/goal\t"Make this PC the gym'"'"'s server" to the local server'"'"'s first answer\t—\t\1/p' \
  -e 's/^bench: program start to the gym layout.*: median ([0-9.]+ ms),.*/goal\tprogram start to the gym layout on this PC'"'"'s server, median\t—\t\1/p' \
  <<<"$out"
