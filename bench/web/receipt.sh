#!/bin/sh
# Prints the time from "Complete" to the receipt printer's last byte for a
# 10-line sale, in its parts (bench/web/receipt.bench.ts): the gym server's
# answer to POST shop/orders, rasterising the receipt in headless Chromium
# (layout, canvas, bits, ESC/POS) in French and in Arabic, and printing
# through a private CUPS raw queue to a socket device's last byte (root
# only). Needs web/node_modules, /usr/bin/chromium and cupsd; BENCH_RUNS
# changes the repeats.
set -u
cd "$(dirname "$0")/../.."

# The reporter may put its own marks before a printed line: keep from "bench" on.
(cd web && npx vitest run --config ../bench/web/receipt.config.mjs) 2>&1 | grep -oE '(bench [a-z].*|FAIL.*|[A-Za-z]*Error.*)' || true
