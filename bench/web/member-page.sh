#!/usr/bin/env bash
# Prints how long one member's page takes from the navigation to the
# member's name, with the gym's face check-in on and off side by side (p50,
# p99, slowest): visible as a test robot finds it, drawn as Chromium paints
# it, the member's answer in, and the longest main-thread task in the 3 s
# after the name (bench/web/member-page.bench.ts). Real gym server, the page
# as it ships, headless Chromium. Needs web/node_modules, /usr/bin/chromium
# and the gym server's PHP. BENCH_RUNS changes the runs of each setting,
# BENCH_CPU_SLOWDOWN slows Chromium's CPU. A run that fails prints FAIL and
# its reason, no figure, and the script exits non-zero.
set -uo pipefail
cd "$(dirname "$0")/../.."

out=$(cd web && NO_COLOR=1 npx vitest run --config ../bench/web/member-page.config.mjs 2>&1)
status=$?
# The reporter may put its own marks before a printed line: keep from "bench" or "goal" on.
if [ "$status" -eq 0 ]; then
  grep -oE $'(bench [a-z].*|goal\t.*)' <<<"$out"
else
  echo "FAIL bench member page:"
  grep -oE '([A-Za-z]*Error: .*|FAIL .*)' <<<"$out" | sort -u | head -20
  exit "$status"
fi
