#!/usr/bin/env bash
# Prints the offline desk copy's figures: on the page's side (making,
# sealing and storing a copy of 20,000 members and 60,000 memberships, and
# the members list answered offline from it, bench/web/offline.bench.ts),
# then on the server's side (the export's size and time,
# bench/server/desk-export.php) when that benchmark is there. Needs
# web/node_modules; BENCH_MEMBERS and BENCH_RUNS change the size and repeats.
# Exits non-zero when either part fails.
set -uo pipefail
cd "$(dirname "$0")/../.."

out=$(cd web && NO_COLOR=1 npx vitest run --config ../bench/web/offline.config.mjs 2>&1)
status=$?
# The reporter may put its own marks before a printed line: keep from "bench" or "goal" on.
grep -oE $'(bench [a-z].*|goal\t.*|FAIL.*|[A-Za-z]*Error.*)' <<<"$out"
if [ "$status" -ne 0 ]; then
  echo "FAIL bench offline desk copy: vitest exited $status"
  exit "$status"
fi
if [ -f bench/server/desk-export.php ]; then
  php bench/server/desk-export.php "${BENCH_MEMBERS:-20000}" || exit
fi
