#!/usr/bin/env bash
# Installs what is missing, builds and starts the program (under Xvfb when
# there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/tarvo
else
  echo "No display: starting under Xvfb"
  exec xvfb-run -a build/tarvo
fi
