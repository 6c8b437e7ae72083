#!/usr/bin/env bash
# Runs the benchmarks and prints their figures, then one closing table of
# every figure that has a goal line (figure, goal, measured). A benchmark
# that exits non-zero appears in the table as FAILED, and this script then
# exits 1 once all have run. Expects a build with tests (scripts/build.sh
# --tests); BUILD_DIR chooses the build folder (default build).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
export BUILD_DIR=$build

table=$(mktemp)
log=$(mktemp)
trap 'rm -f "$table" "$log"' EXIT
failed=0

# bench TITLE NAME COMMAND...: runs one benchmark, showing its output, and
# keeps its goal lines (or a FAILED row under NAME).
bench() {
  local title=$1 name=$2
  shift 2
  echo "== $title"
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  # A goal line may follow a reporter's own marks: keep from "goal" on.
  grep -oP 'goal\t[^\t]*\t[^\t]*\t.*' "$log" | cut -f2- >>"$table"
  if [ "$status" -ne 0 ]; then
    printf '%s\t\xe2\x80\x94\tFAILED (exit %s)\n' "$name" "$status" >>"$table"
    failed=1
  fi
}

bench "command bridge: round trips from the page" "command bridge round trips" \
  bench/bridge.sh

bench "web application: start to first rendered route, JavaScript size" "start to first route" \
  bench/web/first-route.sh

bench "gym PC: pressing \"Make this PC the gym's server\" to its first answer, start to layout on it" \
  "gym PC start" bench/web/gym-pc.sh

bench "offline desk copy: 20,000 members sealed and stored, the members list answered offline, the server's export" \
  "offline desk copy" bench/web/offline.sh

bench "doors: a fingerprint scan through the terminal relay to the gate's first Modbus coil write, p50/p99" \
  "scan to door" bench/doors/scan-to-door.sh

bench "check-in: offline decision on 20,000 members in Chromium, live check-in through this PC's gateway" \
  "check-in" bench/web/checkin.sh

bench "reports: a gym's year (20,000 members, 150,000 payments, 300,000 visits, 50,000 orders): finances, shop report, dashboard and an attendance day, p50/p99; then the same at 100,000 members and each report's growth" \
  "reports" php bench/server/reports.php --growth=100000

bench "members list on the server: 20,000 members, first page for each sort and filter" \
  "members list (server)" php bench/server/members-list.php

bench "terminal uploads: 1 MiB of attendance lines from a registered terminal (unknown ids, delivered again, members' scans)" \
  "terminal uploads" php bench/server/terminal-upload.php

bench "face check-in: model load cold and warm, landmarks, alignment, embedding and match against 2,000 members per frame, p50/p99" \
  "face check-in" bench/web/face.sh

bench "member page: navigation to the member's name visible and drawn, face check-in on and off side by side, p50/p99" \
  "member page" bench/web/member-page.sh

bench "members list in Chromium: first page, next page, selecting pages" "members list render" \
  sh -c 'cd web && node bench/members-render.mjs'

bench "receipt: \"Complete\" to the printer's last byte for a 10-line sale: the server's answer, rasterising (fr, ar), printing through CUPS, p50/p99" \
  "receipt" bench/web/receipt.sh

found=0
for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  found=1
  bench "$(basename "$b")" "$(basename "$b")" "$b"
done
if [ "$found" -eq 0 ]; then
  printf 'native benchmarks\t\xe2\x80\x94\tFAILED (none under %s/bench)\n' "$build" >>"$table"
  failed=1
fi

echo
echo "== goals"
awk -F'\t' '
  # Widths in characters, not bytes (the goals hold UTF-8 signs).
  function width(s) { n = length(s); n -= gsub(/[\200-\277]/, "", s); return n }
  function pad(s, w) { out = s; for (k = width(s); k < w; k++) out = out " "; return out }
  { fig[NR] = $1; goal[NR] = $2; got[NR] = $3
    if (width($1) > w1) w1 = width($1); if (width($2) > w2) w2 = width($2) }
  END {
    if (w1 < 6) w1 = 6; if (w2 < 4) w2 = 4
    print pad("figure", w1) "  " pad("goal", w2) "  measured"
    for (i = 1; i <= NR; i++) print pad(fig[i], w1) "  " pad(goal[i], w2) "  " got[i]
  }' "$table"

if [ "$failed" -ne 0 ]; then
  echo "some benchmarks FAILED"
  exit 1
fi
