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

echo "== offline desk copy: 20,000 members sealed and stored, the members list answered offline, the server's export"; bench/web/offline.sh

echo "== doors: a fingerprint scan through the terminal relay to the gate's first Modbus coil write, p50/p99"; bench/doors/scan-to-door.sh

echo "== check-in: offline decision on 20,000 members in Chromium, live check-in through this PC's gateway"
bench/web/checkin.sh

echo "== reports: a gym's year (20,000 members, 150,000 payments, 300,000 visits, 50,000 orders): finances, shop report, dashboard and an attendance day, p50/p99"
php bench/server/reports.php

echo "== terminal uploads: 1 MiB of attendance lines from a registered terminal (unknown ids, delivered again, members' scans)"
php bench/server/terminal-upload.php

echo "== face check-in: model load cold and warm, landmarks, alignment, embedding and match against 2,000 members per frame, p50/p99"
bench/web/face.sh

echo "== member page: navigation to the member's name visible and drawn, face check-in on and off side by side, p50/p99"
bench/web/member-page.sh

echo "== receipt: \"Complete\" to the printer's last byte for a 10-line sale: the server's answer, rasterising (fr, ar), printing through CUPS, p50/p99"
bench/web/receipt.sh

for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
