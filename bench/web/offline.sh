#!/bin/sh
# Prints the offline desk copy's figures: on the page's side (making,
# sealing and storing a copy of 20,000 members and 60,000 memberships, and
# the members list answered offline from it, bench/web/offline.bench.ts),
# then on the server's side (the export's size and time,
# bench/server/desk-export.php) when that benchmark is there. Needs
# web/node_modules; BENCH_MEMBERS and BENCH_RUNS change the size and repeats.
set -eu
cd "$(dirname "$0")/../.."

# The reporter may put its own marks before a printed line: keep from "bench" on.
(cd web && npx vitest run --config ../bench/web/offline.config.mjs) 2>&1 | grep -oE '(bench [a-z].*|FAIL.*|[A-Za-z]*Error.*)' || true
if [ -f bench/server/desk-export.php ]; then
  php bench/server/desk-export.php "${BENCH_MEMBERS:-20000}"
fi
