#!/bin/sh
# Runs the gym server package's tests: in-process feature tests of the
# application and tests that build the package (tools/make-php-runtime.sh)
# and run its PHP, artisan commands and built-in web server as processes.
# Needs: php-cli php-sqlite3 php-xml php-mbstring php-laravel-framework
# phpunit php-mockery ca-certificates. Extra arguments go to phpunit.
set -eu

repo=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)

if ! command -v phpunit >/dev/null 2>&1; then
    echo "run-server-tests: phpunit not found (apt-get install phpunit php-mockery)" >&2
    exit 1
fi

exec phpunit --configuration "$repo/resources/server/api/phpunit.xml" "$@"
