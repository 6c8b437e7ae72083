#!/usr/bin/env bash
# Checks that the code is laid out as scripts/format.sh leaves it and that the
# linters find nothing: clang-format over the C++ (src/, tests/, bench/),
# ESLint and Prettier over the web application, PHP_CodeSniffer (PSR-12) over
# the gym server. Names every file that is off and exits 1 when there is one.
# Needs clang-format and phpcs (scripts/deps.sh) and web/node_modules (npm ci).
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()

echo "check-format: C++ (clang-format)"
[ -f .clang-format ] || { echo "check-format: .clang-format is missing"; exit 1; }
cpp_off="$(find src tests bench -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print0 |
  sort -z | xargs -0 -r -P "$(nproc)" -n 16 sh -c 'for f; do clang-format --style=file "$f" | cmp -s - "$f" || echo "$f"; done' sh)"
if [ -n "$cpp_off" ]; then
  echo "$cpp_off" | sed 's/^/  not formatted: /'
  failed+=("C++ layout ($(echo "$cpp_off" | wc -l) files)")
fi

echo "check-format: web (ESLint, Prettier)"
if [ ! -d web/node_modules ]; then
  echo "  web/node_modules is missing: run npm ci in web/ first"
  failed+=("web (not installed)")
else
  (cd web && npx --no-install eslint --max-warnings=0 .) || failed+=("web lint (ESLint)")
  (cd web && npx --no-install prettier --check --log-level=warn '**/*.{ts,tsx,js,mjs,cjs}') || failed+=("web layout (Prettier)")
fi

echo "check-format: PHP (PHP_CodeSniffer, PSR-12)"
phpcs -q --report=emacs --standard=resources/server/api/phpcs.xml || failed+=("PHP (phpcs)")

if [ ${#failed[@]} -gt 0 ]; then
  echo "check-format: off: ${failed[*]}"
  echo "check-format: scripts/format.sh fixes the layout; lint findings need fixing by hand"
  exit 1
fi
echo "check-format: all clean"
