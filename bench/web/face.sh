#!/bin/sh
# Prints the face check-in figures in headless Chromium with the real models
# (web/bench/face.mjs): the model load cold and warm, then p50/p99 per frame of
# the landmarks, the alignment, the embedding and the match against 2,000
# members' templates. Needs web/node_modules and /usr/bin/chromium.
# BENCH_FACE_FRAMES and BENCH_FACE_MEMBERS change the frames timed and the members.
set -u
cd "$(dirname "$0")/../../web"
node bench/face.mjs "${BENCH_FACE_FRAMES:-100}" "${BENCH_FACE_MEMBERS:-2000}" 2>&1 | grep -E '^(bench|FAIL)|Error' || true
