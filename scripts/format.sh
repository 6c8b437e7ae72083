#!/usr/bin/env bash
# Lays out the code the way scripts/check-format.sh expects: clang-format over
# the C++ (src/, tests/, bench/), ESLint's safe fixes then Prettier over the
# web application, phpcbf (PSR-12) over the gym server. Running it twice
# changes nothing the second time. Lint findings without an automatic fix are
# left for scripts/check-format.sh to name.
set -euo pipefail
cd "$(dirname "$0")/.."

find src tests bench -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print0 |
  xargs -0 -r -P "$(nproc)" -n 16 clang-format --style=file -i

[ -d web/node_modules ] || (cd web && npm ci --no-audit --no-fund --loglevel=error)
(cd web && npx --no-install eslint --fix . >/dev/null) || echo "format: ESLint has findings it cannot fix; scripts/check-format.sh lists them"
(cd web && npx --no-install prettier --write --log-level=warn '**/*.{ts,tsx,js,mjs,cjs}')

# phpcbf exits 1 when it fixed something and 2 when something is left to fix by hand.
status=0
phpcbf -q --standard=resources/server/api/phpcs.xml >/dev/null || status=$?
[ "$status" -le 1 ] || echo "format: phpcbf could not fix everything; scripts/check-format.sh lists what is left"
