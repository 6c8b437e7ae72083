#!/usr/bin/env bash
# Fifty SIGKILL trials of the relay under load (see bench_relay_kill.cpp).
# Expects a build with tests: BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
exec "$build/bench/relay/bench_relay_kill" "${1:-50}"
