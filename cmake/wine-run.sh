#!/bin/sh
# Runs a Windows program under wine in a private prefix, quietly: the
# emulator of the cross build (CMAKE_CROSSCOMPILING_EMULATOR).
# TARVO_WINEPREFIX picks another prefix; the first run creates it (~20 s).
WINEPREFIX="${TARVO_WINEPREFIX:-${TMPDIR:-/tmp}/tarvo-wine-$(id -u)}"
WINEDEBUG=-all
# No prompts to install wine's Mono and Gecko while the prefix is made.
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
if [ -x /usr/lib/wine/wine64 ]; then
  exec /usr/lib/wine/wine64 "$@"
fi
exec wine64 "$@"
