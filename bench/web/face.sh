#!/bin/sh
# Prints the face check-in figures in headless Chromium with the real models
# (web/bench/face.mjs): the WebGL renderer, the model load cold and warm with
# the landmarker delegate the page picks, then for the picked delegate and for
# the CPU and GPU delegates each, p50/p99 per frame of the landmarks, the
# alignment, the embedding, the match against 2,000 members' templates and the
# whole frame; and the goal line of the picked delegate's whole frame. Needs
# web/node_modules and /usr/bin/chromium. BENCH_FACE_FRAMES and
# BENCH_FACE_MEMBERS change the frames timed and the members. Exits non-zero
# when a figure could not be measured.
set -u
cd "$(dirname "$0")/../../web"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
node bench/face.mjs "${BENCH_FACE_FRAMES:-100}" "${BENCH_FACE_MEMBERS:-2000}" >"$out" 2>&1
status=$?
grep -E '^(bench|FAIL|goal)|Error' "$out"
[ "$status" -eq 0 ] || echo "FAIL bench face: web/bench/face.mjs exited with status $status"
exit "$status"
