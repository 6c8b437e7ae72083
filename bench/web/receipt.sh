#!/usr/bin/env bash
# Prints the time from "Complete" to the receipt printer's last byte for a
# 10-line sale, in its parts (bench/web/receipt.bench.ts): the gym server's
# answer to POST shop/orders, rasterising the receipt in headless Chromium
# (layout, canvas, bits, ESC/POS) in French and in Arabic, and printing
# through a private CUPS raw queue to a socket device's last byte (root
# only). Needs web/node_modules, /usr/bin/chromium and cupsd; BENCH_RUNS
# changes the repeats. Exits non-zero when the run fails.
set -uo pipefail
cd "$(dirname "$0")/../.."

out=$(cd web && NO_COLOR=1 npx vitest run --config ../bench/web/receipt.config.mjs 2>&1)
status=$?
# The reporter may put its own marks before a printed line: keep from "bench" or "goal" on.
grep -oE $'(bench [a-z].*|goal\t.*|FAIL.*|[A-Za-z]*Error.*)' <<<"$out"
if [ "$status" -ne 0 ]; then
  echo "FAIL bench receipt: vitest exited $status"
  exit "$status"
fi
