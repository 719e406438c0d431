#!/bin/sh
# Makes the Wine prefix that the Wine tests run in, or brings it up to date,
# and leaves no Wine process behind. The environment names the prefix (and
# the loader, for the 64-bit one). The loader is the one chosen for this
# machine, started directly: Debian's wineboot and wine wrappers would pick
# the 32-bit loader whenever it is installed.
# Usage: prefix.sh LOADER WINESERVER
set -e
wine=$1 wineserver=$2
"$wine" wineboot.exe -i
# A crash shows no dialog that would wait for a user.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
"$wineserver" -w
