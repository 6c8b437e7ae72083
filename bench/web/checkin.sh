#!/bin/sh
# Prints the desk's check-in figures: the offline decision in headless
# Chromium (a check-in list of 20,000 members stored sealed in the
# browser's IndexedDB, the online flag off, checkin_with_fallback from the
# swipe to the result, and the pure decision alone; web/bench/checkin-offline.mjs),
# then the live check-in through the real gateway of this PC's gym server
# (bench/server/checkin-gateway.py: the program started as the gym's
# server, 2,000 members added through the API, /attendance/manual and
# /badge timed over HTTP). Needs web/node_modules, /usr/bin/chromium and the
# program built with its web build and server package (scripts/build.sh).
# BUILD_DIR chooses the build folder (default build); BENCH_MEMBERS and
# BENCH_RUNS the page's list size and check-ins; BENCH_GATEWAY_MEMBERS and
# BENCH_GATEWAY_REQUESTS the server's. Last, the server's in-process figures
# (bench/server/checkin-live.php).
# The offline part prints goal lines (goal<TAB>figure<TAB>goal<TAB>measured).
# `checkin.sh offline` runs the offline part alone (no build needed); the
# script exits non-zero when a part failed.
set -u
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

failed=0
out=$(cd web && node bench/checkin-offline.mjs "${BENCH_MEMBERS:-20000}" "${BENCH_RUNS:-400}" 2>&1) || failed=1
printf '%s\n' "$out" | grep -E '^(bench|goal|FAIL)|Error'
[ "${1:-}" = offline ] && exit "$failed"
out=$(python3 bench/server/checkin-gateway.py "$build/tarvo" --members "${BENCH_GATEWAY_MEMBERS:-2000}" \
  --requests "${BENCH_GATEWAY_REQUESTS:-400}" --artifacts "$build/test-artifacts" 2>&1) || failed=1
printf '%s\n' "$out" | grep -E '^(bench|FAIL)'
# The server's own time per way in, without the gateway (in-process, a
# larger gym, refusals and door rules included).
php bench/server/checkin-live.php || failed=1
exit "$failed"
