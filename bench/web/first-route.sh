#!/usr/bin/env bash
# Prints the program's first screen: the JavaScript each of its two first
# routes needs to draw (the sign-in page of a signed-out desk, the gym's
# overview of a signed-in one; web/bench/bundle-size.mjs, every chunk listed,
# brotli as the program embeds its assets), then the time from the page's
# start to its first contentful paint and to the route's heading drawn, p50
# and p99, in headless Chromium (bench/web/first-route.bench.ts). Builds the
# page first (web/dist, as the program embeds it) unless NO_BUILD=1. Needs
# web/node_modules and /usr/bin/chromium. BENCH_RUNS changes the starts of
# each route, BENCH_CPU_SLOWDOWN slows Chromium's CPU. A run that fails
# prints FAIL and its reason, no figure, and the script exits non-zero.
set -uo pipefail
cd "$(dirname "$0")/../../web"

if [ "${NO_BUILD:-0}" != 1 ]; then
  if ! build=$(npx vite build --logLevel error 2>&1); then
    echo "FAIL first route: the page does not build:"
    echo "$build" | tail -20
    exit 1
  fi
fi
node bench/bundle-size.mjs || exit 1

out=$(NO_COLOR=1 npx vitest run --config ../bench/web/first-route.config.mjs 2>&1)
status=$?
# The reporter may put its own marks before a printed line: keep from "bench" or "goal" on.
if [ "$status" -eq 0 ]; then
  grep -oE '(bench [a-z].*|goal	.*)' <<<"$out"
else
  echo "FAIL bench first route:"
  grep -oE '([A-Za-z]*Error: .*|FAIL .*)' <<<"$out" | sort -u | head -20
  exit "$status"
fi
