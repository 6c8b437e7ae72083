#!/bin/sh
# run-host-tool.sh <host tool> <Windows build of it> <arguments...>: runs the
# build machine's program with the arguments, in place of the Windows one
# (the cross build's emulator prefix of a build-time tool).
tool="$1"
shift 2
exec "$tool" "$@"
